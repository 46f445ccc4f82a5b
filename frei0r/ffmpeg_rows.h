// FFmpeg's frei0r filter hands over its frames as they lie in its buffers,
// whose rows it pads to a multiple of 64 bytes, and the frei0r interface
// has no row stride: a frame whose rows are not a multiple of 64 bytes
// (a width that is no multiple of 16) is read and written sheared. Only the
// user can mend that, by padding the width and cropping it back.
#pragma once

#include "frei0r/frame_size.h"

#include <string>

namespace frei0r {

// Widths whose RGBA rows FFmpeg passes unpadded.
inline constexpr std::uint32_t kFfmpegWidthStep = 16;

// What to tell an FFmpeg user about frames of this size; empty when FFmpeg
// passes them whole.
std::string ffmpegRowPaddingNote(FrameSize size);

} // namespace frei0r
