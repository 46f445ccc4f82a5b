// The camera entry points of a build without libav (QUILLO_VIDEO off):
// cameras and virtual cameras are refused with a reason.
#include "host/render/live_capture.h"
#include "host/render/raw_video_sink.h"

namespace host {

std::unique_ptr<InputClip> openLiveCapture(const LiveSourceName& source,
                                           const CameraRequest& /*request*/, std::string& error) {
    error = source.label + ": live input is not available in this build";
    return nullptr;
}

std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int /*width*/, int /*height*/,
                                             double /*fps*/, std::string& error) {
    error = "virtual camera " + path + ": video output is not available in this build";
    return nullptr;
}

} // namespace host
