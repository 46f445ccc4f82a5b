// A frame's pixels where they already lie, so that a writer converts them
// from there: RGBA8, premultiplied, rows in picture order from the top, each
// `stride` bytes after the one above. The stride is negative for rows that
// lie bottom-up in memory, as OpenGL reads a framebuffer back.
#pragma once

#include "host/image.h"

#include <cstddef>
#include <cstdint>

namespace host {

// swscale's vector code reads up to this many bytes past a row's last pixel.
inline constexpr std::size_t kRowOverread = 64;

struct FrameRows {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    // True when kRowOverread bytes after every row may be read.
    bool overreadable = false;

    const std::uint8_t* row(int y) const { return top + stride * static_cast<std::ptrdiff_t>(y); }
};

// An image's rows as they are (not overreadable).
inline FrameRows rowsOf(const Image& image) {
    return {.top = image.rgba.data(),
            .stride = static_cast<std::ptrdiff_t>(image.width) * 4,
            .width = image.width,
            .height = image.height};
}

// The rows copied into an image of their own, or into `image`, reusing its
// memory when it has the size.
Image imageOf(const FrameRows& rows);
void copyInto(const FrameRows& rows, Image& image);

} // namespace host
