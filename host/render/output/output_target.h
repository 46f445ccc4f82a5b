// What the output name asks for: a video, one picture or numbered pictures.
#pragma once

#include <optional>
#include <string>

namespace host {

// Discard: -o /dev/null, frames drawn and thrown away.
enum class OutputKind { Video, SinglePng, PngFrames, VirtualCamera, Discard };

// A numbered file name: prefix, the frame index zero-padded to digits, suffix.
struct FrameNamePattern {
    std::string prefix;
    int digits = 5;
    std::string suffix;

    std::string nameOf(int frame) const;
    // Whether name is nameOf some frame: the files of this pattern.
    bool matches(const std::string& name) const;
    // As it is written on a command line: "frame_%05d.png".
    std::string text() const;
    bool operator==(const FrameNamePattern&) const = default;
};

// The files of --mask-out, in their own folder.
inline const FrameNamePattern kMaskFileNames{"mask_", 5, ".png"};

// The output name that asks for no output at all.
inline constexpr char kDiscardOutput[] = "/dev/null";

struct OutputTarget {
    OutputKind kind = OutputKind::PngFrames;
    std::string path;           // the file, the directory (PngFrames) or the device
    FrameNamePattern frameName; // PngFrames only

    bool operator==(const OutputTarget&) const = default;
};

// OUT.mp4 is a video, OUT.png one picture, a name with %d or %0Nd ending in
// .png numbered pictures beside it, and anything else a directory of
// frame_00000.png onwards. Other file extensions are refused with the list
// of what works, unless the name is an existing directory. A character
// device or any /dev/video* name is a virtual camera (a V4L2 output device);
// /dev/null discards the frames.
std::optional<OutputTarget> classifyOutput(const std::string& name, std::string& error);

} // namespace host
