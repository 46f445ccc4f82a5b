// What the filter has to tell goes into OBS's log, each line beginning
// "[quillo-mosaic]" as OBS's own modules mark theirs.
#pragma once

#include <atomic>
#include <string>

namespace obsfilter {

void logLine(const std::string& text);

// A condition every later frame would repeat: said the first time only.
class LogOnce {
public:
    void operator()(const std::string& text);

private:
    std::atomic<bool> said_{false};
};

// The plugin code's diagnostic log (fx::Log) goes to OBS's log too.
void routePluginLogToObs();

} // namespace obsfilter
