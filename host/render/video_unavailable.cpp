// The video entry points of a build without libav (QUILLO_VIDEO off): PNG
// stills and PNG frames still work; anything else is refused with a reason.
#include "host/render/video_decoder.h"
#include "host/render/video_encoder.h"

#include <filesystem>

namespace host {
namespace {

const char kUnavailable[] = "video input/output is not available in this build";

} // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = "cannot open " + path + ": no such file";
    } else {
        error = "cannot read " + path + ": not a PNG file, and " + kUnavailable;
    }
    return nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int /*width*/,
                                                 int /*height*/, double /*fps*/,
                                                 std::string& error) {
    error = "cannot write " + path + ": " + kUnavailable + " (write PNG files instead)";
    return nullptr;
}

} // namespace host
