// The video writers' one conversion step: premultiplied RGBA8 rows, wherever
// they lie, into a YUV 4:2:0 picture, bilinear swscale as the video's bytes
// have always been made. swscale may cut the picture into slices converted
// on threads of its own, with the bytes of one piece.
//
// The rows are handed to swscale by reference: given them as they are, it
// would first copy the frame into buffers of its own, whose bytes after a
// row's end are not ours. At an odd width the last chroma column reads
// those bytes (the writers take even sides only).
#pragma once

#include "host/render/output/frame_rows.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace host {

class RgbaToYuv {
public:
    RgbaToYuv() = default;
    ~RgbaToYuv();
    RgbaToYuv(const RgbaToYuv&) = delete;
    RgbaToYuv& operator=(const RgbaToYuv&) = delete;

    // For pictures of this size in the colours of swscale's SWS_CS_*
    // matrix (limited range), on up to `threads` threads. False when out of
    // memory.
    bool open(int width, int height, int colourMatrix, int threads);

    // Alpha is dropped, so the premultiplied colour is the picture over
    // black. Rows that are not overreadable are first copied at a padded
    // stride, since swscale's vector code reads past the end of rows. The
    // picture has the converter's size and format and its own buffers.
    // False when out of memory.
    bool convert(const FrameRows& rows, AVFrame& picture);

private:
    SwsContext* context_ = nullptr;
    AVFrame* source_ = nullptr;
    std::vector<std::uint8_t> padded_;
};

} // namespace host
