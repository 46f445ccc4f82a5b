// Decoded pictures of any pixel format to RGBA8 images of a chosen size.
#pragma once

#include "host/image.h"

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

} // namespace host
