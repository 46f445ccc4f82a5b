#include "host/render/render_args.h"

#include "host/render/input/live_input.h"
#include "host/render/live/live_keys.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 1000000;
constexpr double kMaxSeconds = 86400.0;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool parseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [next, status] = std::from_chars(text.data(), end, value);
    return status == std::errc() && next == end;
}

// strtod rather than from_chars: floating from_chars is missing on older
// Apple toolchains.
bool parseDouble(std::string_view text, double& value) {
    const std::string copy(text);
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(value);
}

} // namespace

std::optional<ParameterAssignment> parseAssignment(std::string_view text, std::string& error) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        error = "--param wants \"Name=value\", got \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    ParameterAssignment assignment{std::string(trimmed(text.substr(0, equals))),
                                   std::string(trimmed(text.substr(equals + 1)))};
    if (assignment.name.empty() || assignment.value.empty()) {
        error = "--param wants \"Name=value\", got \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    return assignment;
}

bool parseSize(std::string_view text, int& width, int& height) {
    const auto cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    if (!parseInt(text.substr(0, cross), w) || !parseInt(text.substr(cross + 1), h) || w <= 0 ||
        h <= 0 || w > kMaxSide || h > kMaxSide) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::optional<RenderOptions> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error) {
    RenderOptions options;
    bool haveOutput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        if (option.rfind("--", 0) == 0) {
            if (const auto equals = option.find('='); equals != std::string::npos) {
                inlineValue = option.substr(equals + 1);
                option.resize(equals);
            }
        }
        // The option's argument, from "--name=value" or the next word.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (option == "-h" || option == "--help") {
            options.help = true;
            return options;
        } else if (option == "--fast") {
            options.fast = true;
        } else if (option == "-q" || option == "--quiet") {
            options.quiet = true;
        } else if (option == "--window") {
            options.window = true;
        } else if (option == "-o" || option == "--output") {
            if (!value(options.output)) {
                return std::nullopt;
            }
            haveOutput = true;
        } else if (option == "--size") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (!parseSize(text, options.width, options.height)) {
                error = "--size wants WxH with sides 1 to " + std::to_string(kMaxSide) +
                        ", got \"" + text + "\"";
                return std::nullopt;
            }
        } else if (option == "--frames") {
            if (!value(text)) {
                return std::nullopt;
            }
            int frames = 0;
            if (!parseInt(text, frames) || frames < 1 || frames > kMaxFrames) {
                error = "--frames wants a whole number from 1 to " + std::to_string(kMaxFrames) +
                        ", got \"" + text + "\"";
                return std::nullopt;
            }
            options.frames = frames;
        } else if (option == "--seconds") {
            if (!value(text)) {
                return std::nullopt;
            }
            double seconds = 0.0;
            if (!parseDouble(text, seconds) || seconds <= 0.0 || seconds > kMaxSeconds) {
                error = "--seconds wants a number above 0 and at most " +
                        std::to_string(static_cast<int>(kMaxSeconds)) + ", got \"" + text + "\"";
                return std::nullopt;
            }
            options.seconds = seconds;
        } else if (option == "--fps") {
            if (!value(text)) {
                return std::nullopt;
            }
            double fps = 0.0;
            if (!parseDouble(text, fps) || fps <= 0.0 || fps > 1000.0) {
                error = "--fps wants a number above 0 and at most 1000, got \"" + text + "\"";
                return std::nullopt;
            }
            options.fps = fps;
        } else if (isCameraOption(option)) {
            if (!value(text) || !parseCameraOption(option, text, options.camera, error)) {
                return std::nullopt;
            }
        } else if (option == "--bpm") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (!parseDouble(text, options.bpm) || options.bpm <= 0.0 || options.bpm >= 1000.0) {
                error = "--bpm wants a number above 0 and below 1000, got \"" + text + "\"";
                return std::nullopt;
            }
        } else if (option == "--param") {
            if (!value(text)) {
                return std::nullopt;
            }
            auto assignment = parseAssignment(text, error);
            if (!assignment) {
                return std::nullopt;
            }
            options.parameters.push_back(std::move(*assignment));
        } else if (option == "--sheet") {
            if (!value(options.sheet)) {
                return std::nullopt;
            }
        } else if (option == "--mask-out") {
            if (!value(options.maskDir)) {
                return std::nullopt;
            }
            if (options.maskDir.empty()) {
                error = "--mask-out needs a directory";
                return std::nullopt;
            }
        } else if (option == "--module") {
            if (!value(options.modulePath)) {
                return std::nullopt;
            }
        } else if (option.size() > 1 && option[0] == '-') {
            error = "unknown option " + option + " (see --help)";
            return std::nullopt;
        } else if (options.input.empty()) {
            options.input = option;
        } else {
            error = "more than one input: \"" + options.input + "\" and \"" + option + "\"";
            return std::nullopt;
        }
    }
    if (options.input.empty()) {
        error = "no input image or video given (see --help)";
        return std::nullopt;
    }
    if (options.camera.any() && !classifyLiveInput(options.input)) {
        error = "--camera-size and --camera-fps ask a camera for a mode, and \"" + options.input +
                "\" is not a camera";
        return std::nullopt;
    }
    if (options.window) {
        if (haveOutput && options.output.empty()) {
            error = "-o needs a value";
            return std::nullopt;
        }
        for (const auto& [given, name] :
             {std::pair{options.fast, "--fast"}, std::pair{!options.sheet.empty(), "--sheet"},
              std::pair{!options.maskDir.empty(), "--mask-out"}}) {
            if (given) {
                error = std::string(name) + " does not go with --window";
                return std::nullopt;
            }
        }
        return options;
    }
    if (!haveOutput || options.output.empty()) {
        error = "no output given: use -o OUT.mp4, -o OUT.png or -o OUT_DIR (or --window)";
        return std::nullopt;
    }
    return options;
}

std::string renderUsage() {
    return "usage: quillo-render INPUT -o OUTPUT [--size WxH] [--fps F] [--seconds S]\n"
           "                     [--frames N] [--bpm B] [--param \"Name=value\"]...\n"
           "                     [--sheet FILE.png] [--mask-out DIR] [--module PATH]\n"
           "                     [--fast] [--quiet] [--camera-size WxH] [--camera-fps F]\n"
           "       quillo-render INPUT --window [-o OUTPUT] [--size WxH] [--fps F] ...\n"
           "\n"
           "Plays a still image (PNG, JPEG) or a video file through the plugin as a live\n"
           "host would and writes what it draws. Audio is dropped.\n"
           "INPUT may also be a camera (/dev/video0), captured until Ctrl-C or --seconds,\n"
           "or lavfi:GRAPH, a libavfilter source read the same way (lavfi:testsrc2).\n"
           "\n"
           "  -o, --output OUTPUT  OUT.mp4: an H.264 video\n"
           "                       OUT.png: a single PNG of the last frame\n"
           "                       DIR/name_%05d.png: numbered PNG frames\n"
           "                       DIR: DIR/frame_00000.png onwards (created if missing)\n"
           "                       /dev/videoN: a virtual camera (a v4l2loopback device)\n"
           "  --size WxH           output size (default: the input's size)\n"
           "  --fps F              output frame rate (default: the video's, 30 for a still)\n"
           "  --seconds S          a still's clip length (default 4); at most S of a video\n"
           "  --frames N           at most N frames\n"
           "  --camera-size WxH    ask the camera for this picture size\n"
           "  --camera-fps F       ask the camera for this frame rate\n"
           "  --bpm B              host tempo in beats per minute (default 120)\n"
           "  --param Name=value   set a parameter by its host name; options take an\n"
           "                       element name, toggles on/off, others a number 0..1\n"
           "  --sheet FILE.png     also write a contact sheet of 12 evenly spaced frames\n"
           "  --mask-out DIR       also write the person mask of each frame as grey\n"
           "                       DIR/mask_00000.png onwards (two extra plugin frames each)\n"
           "  --module PATH        plugin module to load (default: the one built alongside)\n"
           "  --fast               do not pace frames at the frame rate (timing then differs)\n"
           "  --window             show it live in a window, tuned at the keyboard (keys\n"
           "                       below); a still plays until the window is closed; with\n"
           "                       -o also records what it shows\n"
           "  -q, --quiet          print nothing but errors\n"
           "\n"
           "Keys in the window:\n" +
           [] {
               std::string lines;
               for (const std::string& line : keyHelpLines()) {
                   lines += "  " + line + "\n";
               }
               return lines;
           }();
}

} // namespace host
