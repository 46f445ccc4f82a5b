// Command line of quillo-render, parsed into plain options.
#pragma once

#include "host/render/input/camera_options.h"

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

// A still without --frames or --seconds becomes a clip this long.
inline constexpr double kDefaultStillSeconds = 4.0;
// The frame rate of a still's clip, and of a video that states none.
inline constexpr double kDefaultFps = 30.0;

struct RenderOptions {
    std::string input;  // a still image, a video file, a camera or lavfi:GRAPH
    std::string output; // OUT.mp4, OUT.png, a PNG name pattern, a directory or a device
    int width = 0;      // 0: the input's size
    int height = 0;
    std::optional<int> frames;     // at most this many frames
    std::optional<double> seconds; // at most this long
    std::optional<double> fps;     // empty: the input's rate
    double bpm = 120.0;
    bool fast = false;  // render as fast as possible instead of in real time
    bool quiet = false; // no progress, notes or summary; errors still go to stderr
    // Existing outputs: -y overwrites them, -n refuses to; neither asks on a
    // terminal and otherwise refuses.
    bool overwrite = false;
    bool neverOverwrite = false;
    std::vector<ParameterAssignment> parameters;
    std::string sheet;
    std::string maskDir; // empty: no mask files
    std::string modulePath;
    CameraRequest camera; // the mode a camera input is asked for
    bool help = false;
    // Shown live in a desktop window; -o is then optional.
    bool window = false;
};

// "Name=value" split at the first '=', blanks around both parts dropped.
std::optional<ParameterAssignment> parseAssignment(std::string_view text, std::string& error);

// args excludes the program name. Empty with a one-line reason on misuse;
// --help yields options with help set and nothing else checked.
std::optional<RenderOptions> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error);

std::string renderUsage();

} // namespace host
