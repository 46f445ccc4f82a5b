/*
 * Recognises FFmpeg by the library a call returns into, converts its times to seconds and words
 * the advice for frame widths it pads. The padding note does not look at the caller itself;
 * whoever asks for it does.
 */
#include "frei0r/ffmpeg_host.h"

#include "frei0r/diagnostics.h"

#include <dlfcn.h>

#include <cstring>

namespace frei0r {

bool calledFromLibavfilter(const void* caller) {
    Dl_info info{};
    if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    // Only the file name counts: /usr/lib/libavfilter.so is compared as libavfilter.so, and the
    // prefix match accepts any version suffix.
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* file = slash != nullptr ? slash + 1 : info.dli_fname;
    return std::strncmp(file, "libavfilter", std::strlen("libavfilter")) == 0;
}

double hostSeconds(double time, const void* caller) {
    return calledFromLibavfilter(caller) ? time / 1000.0 : time;
}

// For 1000x562, 1000 % 16 is 8, so the suggested line pads to 63 * 16 = 1008 and crops back to
// 1000:562.
std::string ffmpegRowPaddingNote(FrameSize size) {
    if (size.width % kFfmpegWidthStep == 0) {
        return {};
    }
    const std::string width = std::to_string(size.width);
    const std::string step = std::to_string(kFfmpegWidthStep);
    return "ffmpeg pads the rows of " + width +
           " pixel wide frames and tells frei0r filters nothing of it: the output comes out "
           "sheared; pad the width to a multiple of " +
           step + " and crop it back: -vf \"pad=ceil(iw/" + step + ")*" + step +
           ":ih,frei0r=" + kModuleName + ",crop=" + width + ":" + std::to_string(size.height) +
           ":0:0\"";
}

} // namespace frei0r
