#pragma once

#include "fx/gl/gl.h"

#include <cstdint>

namespace fx {

// What a texture (or a render target's texture) is made of. Every field's
// zero is its default, so a call site names only what differs:
// {.width = 256, .height = 144, .internalFormat = GL_R8}.
struct TextureDesc {
    std::int32_t width = 0;           // texels; 0 or below means 1
    std::int32_t height = 0;          // texels; 0 or below means 1
    std::uint32_t internalFormat = 0; // GL enum; 0 means GL_RGBA8
    bool nearest = false;             // nearest filtering; default linear
    bool repeat = false;              // repeat wrapping; default clamped to the edge
    // Level 0 from client memory, tight rows bottom-up; null leaves it undefined.
    // A render target is never made from pixels.
    const void* pixels = nullptr;
    std::uint32_t format = 0; // transfer format of pixels; 0 chooses from internalFormat
    std::uint32_t type = 0;   // transfer type of pixels; 0 chooses from internalFormat
};

// A 2D texture that remembers its size and format. All-zero means none.
// Holds a GL name, not ownership semantics: the owner calls release() while
// the context is current; the destructor makes no GL call.
struct Texture {
    std::uint32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t internalFormat = 0;

    // Replaces any texture held; records the clamped size and the format.
    // False on a GL error, keeping the name for release(), and, without a
    // GL call, for a side beyond GL_MAX_TEXTURE_SIZE.
    bool create(const TextureDesc& desc);
    void release();
};

// The size and format a description stands for once its defaults are applied.
TextureDesc resolved(TextureDesc desc);

struct TransferFormat {
    std::uint32_t format;
    std::uint32_t type;
};

TransferFormat transferFormatFor(std::uint32_t internalFormat);

} // namespace fx
