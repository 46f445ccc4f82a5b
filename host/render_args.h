// Command line of quillo-render, parsed into plain options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ParameterAssignment {
    std::string name;
    std::string value;

    bool operator==(const ParameterAssignment&) const = default;
};

struct RenderOptions {
    std::string input;
    std::string outputDir;
    int width = 0; // 0: the input image's size
    int height = 0;
    int frames = 120;
    double fps = 30.0;
    double bpm = 120.0;
    bool fast = false; // render as fast as possible instead of in real time
    std::vector<ParameterAssignment> parameters;
    std::string sheet;
    std::string maskDir; // empty: no mask files
    std::string modulePath;
    bool help = false;
};

// "Name=value" split at the first '=', blanks around both parts dropped.
std::optional<ParameterAssignment> parseAssignment(std::string_view text, std::string& error);

// "WxH" with both sides positive.
bool parseSize(std::string_view text, int& width, int& height);

// args excludes the program name. Empty with a one-line reason on misuse;
// --help yields options with help set and nothing else checked.
std::optional<RenderOptions> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error);

std::string renderUsage();

} // namespace host
