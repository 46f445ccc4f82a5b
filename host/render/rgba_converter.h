// Decoded pictures of any pixel format to RGBA8 images of a chosen size.
#pragma once

#include "host/image.h"
#include "host/render/output/frame_rows.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace host {

class RgbaConverter {
public:
    RgbaConverter() = default;
    ~RgbaConverter();
    RgbaConverter(const RgbaConverter&) = delete;
    RgbaConverter& operator=(const RgbaConverter&) = delete;

    // Scales bilinearly when the sizes differ; honours the frame's colour
    // matrix and range. False with a reason for a format swscale lacks.
    bool convert(const AVFrame& frame, int width, int height, Image& out, std::string& error);

private:
    SwsContext* context_ = nullptr;
    // swscale's vector code writes past the end of rows; it gets room here.
    std::vector<std::uint8_t> padded_;
};

// The other way, for the writers: RGBA8 rows through `context` (made for
// their size) into an encoder's picture, in one step from where they lie
// when they are overreadable; otherwise copied into `padded` first, at a
// padded stride, since swscale's vector code reads past the end of rows.
void scaleRgbaInto(SwsContext* context, const FrameRows& rows, std::vector<std::uint8_t>& padded,
                   AVFrame& picture);

} // namespace host
