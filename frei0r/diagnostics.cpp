/*
 * Builds each diagnostic as one string before writing it to stderr; ReportOnce and the plugin log
 * both end in reportLine.
 */
#include "frei0r/diagnostics.h"

#include "fx/log.h"

#include <cstdio>

namespace frei0r {

void reportLine(const std::string& text) {
    const std::string line = std::string(kModuleName) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ReportOnce::operator()(const std::string& text) {
    // exchange returns the old flag as it sets it, so of two threads arriving together one prints.
    if (!said_.exchange(true)) {
        reportLine(text);
    }
}

void routePluginLogToStderr() {
    fx::setLogCallback([](const char* line) { reportLine(line); });
}

} // namespace frei0r
