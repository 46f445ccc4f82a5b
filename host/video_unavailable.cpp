// The video entry points of a build without libav (QUILLO_VIDEO off): PNG
// stills and PNG frames still work; anything else is refused with a reason.
#include "host/video_decoder.h"
#include "host/video_encoder.h"

namespace host {
namespace {

const char kUnavailable[] = "video input/output is not available in this build";

} // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
    error = path + ": not a PNG file, and " + kUnavailable + " (PNG only)";
    return nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int /*width*/,
                                                 int /*height*/, double /*fps*/,
                                                 std::string& error) {
    error = "cannot write " + path + ": " + kUnavailable + " (write PNG files instead)";
    return nullptr;
}

} // namespace host
