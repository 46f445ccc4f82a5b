#pragma once

#include "fx/gl/texture.h"

namespace fx {

// A framebuffer with one texture as colour attachment 0. All-zero when empty.
struct RenderTarget {
    std::uint32_t fbo = 0;
    Texture texture;

    // Makes the target exist at this size and format; re-creates it only when
    // size or format changed (sampling mode is not compared). Free when unchanged.
    bool ensure(const TextureDesc& desc);
    // Unconditional (re-)creation; a new target starts cleared to (0, 0, 0, 0).
    bool create(const TextureDesc& desc);
    // Binds the target, or fallbackFbo when the target has no framebuffer.
    void bind(std::uint32_t fallbackFbo) const;
    void release();
};

} // namespace fx
