// Inputs that are live sources rather than files: a V4L2 camera given by its
// device path, or a libavfilter source graph ("lavfi:testsrc2") standing in
// for one. Both are read through the same capture code.
#pragma once

#include "host/render/input/frame_source.h"
#include "host/render/render_args.h"

#include <memory>
#include <optional>
#include <string>

namespace host {

enum class LiveSourceKind { Camera, FilterGraph };

struct LiveSourceName {
    LiveSourceKind kind = LiveSourceKind::Camera;
    std::string url;   // the device path or the filter graph
    std::string label; // how messages name it: "camera /dev/video0"

    bool operator==(const LiveSourceName&) const = default;
};

inline constexpr char kFilterGraphPrefix[] = "lavfi:";

// A character device or any /dev/video* path (present or not) is a camera;
// "lavfi:GRAPH" is a filter graph; anything else is a file (empty).
std::optional<LiveSourceName> classifyLiveInput(const std::string& input);

// The run's input: a live source for a camera or filter graph, asked for
// options.camera's mode, otherwise the file. Null with a one-line reason.
std::unique_ptr<InputClip> openRenderInput(const RenderOptions& options, std::string& error);

} // namespace host
