// GL objects a host owns around a plugin call: input textures, its own
// framebuffer, and the read-back of what the plugin drew. Pixel arrays here
// are RGBA8 with rows bottom-up, as OpenGL uploads and reads them.
#pragma once

#include "ffgl/abi.h"

#include <array>
#include <cstdint>
#include <vector>

namespace host {

using Rgba8 = std::array<std::uint8_t, 4>;

// Where an image sits in a host's texture: in the lower-left corner of a
// texture of the hardware size (hosts round up to powers of two, or keep a
// larger texture for a smaller picture), the rest filled with one colour.
struct TextureLayout {
    int width = 0; // the image's size, in pixels: always given
    int height = 0;
    int hardwareWidth = 0; // the texture's size; 0: the image's
    int hardwareHeight = 0;
    Rgba8 padding = {0, 0, 0, 0};
};

// An RGBA8 texture holding an image as a TextureLayout places it.
class HostTexture {
public:
    HostTexture(const std::vector<std::uint8_t>& bottomUpPixels, const TextureLayout& layout);
    ~HostTexture();

    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    // New pixels of the same size, for the next frame of a clip.
    void replace(const std::vector<std::uint8_t>& bottomUpPixels) const;

    // The record a host passes for this texture in code 17.
    ffgl::FFGLTextureStruct record() const { return record_; }
    std::uint32_t name() const { return record_.Handle; }

private:
    ffgl::FFGLTextureStruct record_{};
};

// What a host framebuffer's one colour attachment holds.
enum class ColourFormat {
    Rgba8Unorm,
    // 32-bit floats, for read-backs that must not lose the precision 8-bit
    // channels would (dividing a colour by a small alpha magnifies every
    // rounding step).
    Rgba32Float,
};

// A host's framebuffer: its size in pixels, always given (a zero size makes
// an incomplete framebuffer), and its colour format, RGBA8 unless a test
// asks for floats.
struct FramebufferDesc {
    int width = 0;
    int height = 0;
    ColourFormat format = ColourFormat::Rgba8Unorm;
};

// The host's own framebuffer: one texture as colour attachment.
class HostFramebuffer {
public:
    explicit HostFramebuffer(const FramebufferDesc& desc);
    ~HostFramebuffer();

    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    bool complete() const { return complete_; }
    std::uint32_t name() const { return framebuffer_; }
    std::uint32_t textureName() const { return texture_; }
    int width() const { return desc_.width; }
    int height() const { return desc_.height; }

    // Fills the whole framebuffer with one colour (components 0..1).
    void clear(float red = 0.0f, float green = 0.0f, float blue = 0.0f, float alpha = 0.0f) const;
    // The whole framebuffer's pixels, rows bottom-up, as RGBA8 or as floats;
    // the host's read bindings are restored.
    std::vector<std::uint8_t> read() const;
    std::vector<float> readFloats() const;

private:
    FramebufferDesc desc_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t texture_ = 0;
    bool complete_ = false;
};

// Reads a rectangle of a framebuffer, rows bottom-up; the host's bindings
// for reading are restored afterwards.
std::vector<std::uint8_t> readFramebufferPixels(std::uint32_t framebuffer, int x, int y, int width,
                                                int height);

// The neutral pixel-transfer state every helper leaves and a plugin is
// handed: no pixel buffers bound, tightly packed rows (alignment 4, no row
// length or skips).
void useClientPixelMemory();

// Reverses the row order: bottom-up to top-down and back.
std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& pixels, int width, int height);

} // namespace host
