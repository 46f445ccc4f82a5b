// What the module has to tell: hosts give a frei0r filter no log, so lines go
// to stderr, prefixed with the module's name.
#pragma once

#include <atomic>
#include <string>

namespace frei0r {

inline constexpr const char* kModuleName = "quillo_mosaic";

// "quillo_mosaic: text" and a newline, written at once, so that lines of
// instances on other threads do not interleave with it.
void reportLine(const std::string& text);

// A condition every later frame would repeat: said the first time only.
class ReportOnce {
public:
    void operator()(const std::string& text);

private:
    std::atomic<bool> said_{false};
};

// Sends the plugin code's diagnostic log (fx::Log) to stderr too.
void routePluginLogToStderr();

} // namespace frei0r
