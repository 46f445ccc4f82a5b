// The input entry points of a build without libav (QUILLO_VIDEO off): PNG
// stills still work; video files and live sources are refused with a reason.
#include "host/render/input/live_capture.h"
#include "host/render/input/video_decoder.h"

#include <filesystem>

namespace host {

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = "cannot open " + path + ": no such file";
    } else {
        error = "cannot read " + path +
                ": not a PNG file, and video input/output is not "
                "available in this build";
    }
    return nullptr;
}

std::unique_ptr<InputClip> openLiveCapture(const LiveSourceName& source,
                                           const CameraRequest& /*request*/, std::string& error) {
    error = source.label + ": live input is not available in this build";
    return nullptr;
}

} // namespace host
