/*
 * Writes prefixed lines to OBS's log, and routes the plugin's own log there through logLine().
 */
#include "obs/log_lines.h"

#include "fx/log.h"

#include <util/base.h>

namespace obsfilter {

void logLine(const std::string& text) {
    blog(LOG_INFO, "[quillo-mosaic] %s", text.c_str());
}

// exchange() returns the old value in one atomic step, so of several threads arriving together
// exactly one logs.
void LogOnce::operator()(const std::string& text) {
    if (!said_.exchange(true)) {
        logLine(text);
    }
}

void routePluginLogToObs() {
    fx::setLogCallback([](const char* line) { logLine(line); });
}

} // namespace obsfilter
