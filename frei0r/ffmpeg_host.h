// What the module does differently when FFmpeg calls it. The module's
// functions are told no more than the frei0r interface passes, so FFmpeg is
// known by the library a call comes from (its libavfilter). Its frei0r
// filter passes milliseconds where frei0r gives seconds (as MLT and
// GStreamer pass them), and it hands over frames as they lie in its buffers,
// whose rows it pads to a multiple of 64 bytes while the frei0r interface
// has no row stride: a frame whose rows are not a multiple of 64 bytes (a
// width that is no multiple of 16) is read and written sheared. Only the
// user can mend that, by padding the width and cropping it back.
#pragma once

#include "frei0r/frame_size.h"

#include <cstdint>
#include <string>

namespace frei0r {

// Whether `caller` (an address in the calling code) lies in FFmpeg's
// libavfilter, the home of its frei0r filter.
bool calledFromLibavfilter(const void* caller);

// time as the host at `caller` passed it, in seconds.
double hostSeconds(double time, const void* caller);

// Widths whose RGBA rows FFmpeg passes unpadded.
inline constexpr std::uint32_t kFfmpegWidthStep = 16;

// What to tell an FFmpeg user about frames of this size; empty when FFmpeg
// passes them whole.
std::string ffmpegRowPaddingNote(FrameSize size);

} // namespace frei0r
