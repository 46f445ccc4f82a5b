/*
 * Decides from the input's text, and for other paths from the file system, whether it is a live
 * source, then opens it through the matching reader.
 */
#include "host/render/input/live_input.h"

#include "host/render/input/live_capture.h"
#include "host/render/input/png_still.h"

#include <filesystem>

namespace host {

std::optional<LiveSourceName> classifyLiveInput(const std::string& input) {
    const std::string prefix = kFilterGraphPrefix;
    // Matches at the start only: "lavfi:testsrc2" leaves "testsrc2" as the graph, while the label
    // keeps the full input.
    if (input.rfind(prefix, 0) == 0) {
        const std::string graph = input.substr(prefix.size());
        return LiveSourceName{LiveSourceKind::FilterGraph, graph, "test source " + input};
    }
    std::error_code ignored;
    // The error_code overload does not throw, so a missing path simply counts as a file.
    if (input.rfind("/dev/video", 0) == 0 || std::filesystem::is_character_file(input, ignored)) {
        return LiveSourceName{LiveSourceKind::Camera, input, "camera " + input};
    }
    return std::nullopt;
}

std::unique_ptr<InputClip> openRenderInput(const RenderOptions& options, std::string& error) {
    if (const auto live = classifyLiveInput(options.input)) {
        return openLiveCapture(*live, options.camera, error);
    }
    return openInputClip(options.input, error);
}

} // namespace host
