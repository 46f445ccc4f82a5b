/*
 * Writes frames as PNG files after undoing the premultiplied alpha: PngFramesSink saves on each
 * write, LastFramePngSink only in finish.
 */
#include "host/render/output/png_sinks.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <filesystem>

namespace host {

bool PngFramesSink::write(const FrameRows& premultiplied, std::string& error) {
    const std::string path = (std::filesystem::path(directory_) / names_.nameOf(frame_)).string();
    // Moves on before the save, so a failed frame's number is not used again.
    ++frame_;
    return savePng(path, unpremultiplyAlpha(imageOf(premultiplied)), error);
}

bool LastFramePngSink::write(const FrameRows& premultiplied, std::string& /*error*/) {
    copyInto(premultiplied, last_);
    return true;
}

bool LastFramePngSink::finish(std::string& error) {
    // True when write was never called.
    if (last_.empty()) {
        error = "no frame to write to " + path_;
        return false;
    }
    return savePng(path_, unpremultiplyAlpha(last_), error);
}

} // namespace host
