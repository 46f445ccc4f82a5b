// The output entry points of a build without libav (QUILLO_VIDEO off): PNG
// frames still work; videos and virtual cameras are refused with a reason.
#include "host/render/output/raw_video_sink.h"
#include "host/render/output/video_encoder.h"

namespace host {

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int /*width*/,
                                                 int /*height*/, double /*fps*/,
                                                 std::string& error) {
    error = "cannot write " + path +
            ": video input/output is not available in this build (write PNG files instead)";
    return nullptr;
}

std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int /*width*/, int /*height*/,
                                             double /*fps*/, std::string& error) {
    error = "virtual camera " + path + ": video output is not available in this build";
    return nullptr;
}

} // namespace host
