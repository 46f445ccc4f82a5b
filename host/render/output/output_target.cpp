/*
 * Works out from the output name, and partly from what exists on disk, which kind of output a run
 * makes. classifyOutput tries its rules in a fixed order and the first match wins; a PNG name with
 * a percent sign goes through parsePattern, which splits it into a FrameNamePattern. nameOf,
 * matches and text all work from that pattern's three parts, so file names can be made, recognised
 * and shown to the user consistently.
 */
#include "host/render/output/output_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace host {
namespace {

constexpr int kMaxDigits = 9;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string whatWorks() {
    return "use OUT.mp4, OUT.png, a pattern such as DIR/frame_%05d.png, a directory, or a "
           "V4L2 output device such as /dev/video10";
}

// "%d" or "%0Nd" exactly once, "%%" for a literal percent sign.
std::optional<FrameNamePattern> parsePattern(const std::string& name, std::string& error) {
    FrameNamePattern pattern;
    bool haveNumber = false;
    // Literal characters go to the prefix until the number is found, then to the suffix.
    std::string* part = &pattern.prefix;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *part += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int digits = 0;
        // A width counts only after a 0: "%05d" gives 5, while "%5d" has a 5 where the d must be
        // and is refused.
        if (j < name.size() && name[j] == '0') {
            ++j;
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) != 0) {
                digits = digits * 10 + (name[j] - '0');
                ++j;
                // Stopping at the first value above 9 keeps digits at 99 or less, so a long run of
                // digits cannot overflow it.
                if (digits > kMaxDigits) {
                    break;
                }
            }
        }
        // Refuses a percent sign at the very end, another letter than d, a second number and too
        // large a width.
        if (j >= name.size() || name[j] != 'd' || haveNumber || digits > kMaxDigits) {
            error = "bad frame name pattern \"" + name + "\": it wants one %d or %0Nd (N up to " +
                    std::to_string(kMaxDigits) + ")";
            return std::nullopt;
        }
        // "%d" and "%0d" leave digits at 0; a width of 1 means no padding.
        pattern.digits = std::max(digits, 1);
        haveNumber = true;
        part = &pattern.suffix;
        // i now stands on the d, and the loop's own step moves past it.
        i = j;
    }
    return pattern;
}

} // namespace

std::string FrameNamePattern::nameOf(int frame) const {
    std::string number = std::to_string(frame);
    // The width is a minimum: with 5 digits, 42 becomes 00042 and 123456 stays whole.
    if (static_cast<int>(number.size()) < digits) {
        number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    }
    return prefix + number + suffix;
}

bool FrameNamePattern::matches(const std::string& name) const {
    // The length test must come first: it keeps the subtractions below from wrapping and the
    // prefix from overlapping the suffix, and with digits at 1 or more it leaves number at least
    // one character.
    if (name.size() < prefix.size() + suffix.size() + static_cast<std::size_t>(digits) ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string number =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const bool allDigits = std::all_of(number.begin(), number.end(),
                                       [](unsigned char c) { return std::isdigit(c) != 0; });
    // Padding only up to the width: frame_000012.png is no name of frame_%05d.png.
    const bool padded = static_cast<int>(number.size()) == digits || number[0] != '0';
    return allDigits && padded;
}

std::string FrameNamePattern::text() const {
    const auto escaped = [](const std::string& part) {
        std::string out;
        for (const char c : part) {
            // Doubled so that parsePattern would read the text back as the same literal percent
            // sign.
            out += c == '%' ? std::string("%%") : std::string(1, c);
        }
        return out;
    };
    const std::string number = digits > 1 ? "%0" + std::to_string(digits) + "d" : "%d";
    return escaped(prefix) + number + escaped(suffix);
}

std::optional<OutputTarget> classifyOutput(const std::string& name, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path path(name);
    const std::string file = path.filename().string();
    const std::string extension = lowered(path.extension().string());
    std::error_code ignored;
    // Comes before the device test, since /dev/null is a character device itself and would be
    // taken for a camera.
    if (name == kDiscardOutput) {
        return OutputTarget{OutputKind::Discard, name, {}};
    }
    // rfind from position 0 tests only the start of the name, so a /dev/video name matches even
    // when no such device exists. The error code makes a failed lookup count as no instead of
    // throwing.
    if (name.rfind("/dev/video", 0) == 0 || fs::is_character_file(path, ignored)) {
        return OutputTarget{OutputKind::VirtualCamera, name, {}};
    }
    // "frames/" has an empty file part. Testing for a directory before the extension lets an
    // existing folder called "clip.mp4" take frames.
    if (file.empty() || fs::is_directory(path, ignored)) {
        return OutputTarget{OutputKind::PngFrames, name, FrameNamePattern{"frame_", 5, ".png"}};
    }
    if (extension == ".mp4") {
        return OutputTarget{OutputKind::Video, name, {}};
    }
    if (extension == ".png") {
        if (file.find('%') == std::string::npos) {
            return OutputTarget{OutputKind::SinglePng, name, {}};
        }
        // Only the file part is parsed; a percent sign in the directory stays as it is.
        const auto pattern = parsePattern(file, error);
        if (!pattern) {
            return std::nullopt;
        }
        const std::string directory = path.parent_path().string();
        return OutputTarget{OutputKind::PngFrames, directory.empty() ? "." : directory, *pattern};
    }
    if (file.find('%') != std::string::npos) {
        error = "frame name pattern \"" + file + "\" must end in .png";
        return std::nullopt;
    }
    if (!extension.empty()) {
        error = "cannot write \"" + extension + "\" files (" + name + "): " + whatWorks();
        return std::nullopt;
    }
    // A name without an extension that is not an existing directory is still taken as one.
    return OutputTarget{OutputKind::PngFrames, name, FrameNamePattern{"frame_", 5, ".png"}};
}

} // namespace host
