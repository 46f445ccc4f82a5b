/*
 * Builds the advice for frame widths whose rows FFmpeg pads; a width divisible by 16, such as
 * 1920, yields an empty string.
 */
#include "frei0r/ffmpeg_rows.h"

#include "frei0r/diagnostics.h"

namespace frei0r {

std::string ffmpegRowPaddingNote(FrameSize size) {
    if (size.width % kFfmpegWidthStep == 0) {
        return {};
    }
    const std::string width = std::to_string(size.width);
    const std::string step = std::to_string(kFfmpegWidthStep);
    // At width 854 the division gives 53.375, so pad makes it 54 * 16 = 864 and crop cuts it back.
    return "ffmpeg pads the rows of " + width +
           " pixel wide frames and tells frei0r filters nothing of it: the output comes out "
           "sheared; pad the width to a multiple of " +
           step + " and crop it back: -vf \"pad=ceil(iw/" + step + ")*" + step +
           ":ih,frei0r=" + kModuleName + ",crop=" + width + ":" + std::to_string(size.height) +
           ":0:0\"";
}

} // namespace frei0r
