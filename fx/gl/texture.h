#pragma once

#include "fx/gl/gl.h"

#include <cstdint>

namespace fx {

// A 2D texture that remembers its size and format. All-zero means none.
// Holds a GL name, not ownership semantics: the owner calls release() while
// the context is current; the destructor makes no GL call.
struct Texture {
    std::uint32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t internalFormat = 0;

    // Replaces any texture held. Sizes of 0 or below become 1. format/type 0
    // choose the transfer format from the internal format. False on a GL error.
    bool create(std::int32_t width, std::int32_t height, std::uint32_t internalFormat, bool linear,
                bool repeat, const void* pixels, std::uint32_t format, std::uint32_t type);
    void release();
};

struct TransferFormat {
    std::uint32_t format;
    std::uint32_t type;
};

TransferFormat transferFormatFor(std::uint32_t internalFormat);

} // namespace fx
