// What real hosts leave bound in the context they hand a plugin: pixel-store
// values from their own video uploads, pixel buffers, raster state, sampler
// objects, and inputs and framebuffers of other kinds than plain RGBA8.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace analysis {

// GL objects of the host's own that the leftovers bind.
class HostObjects {
public:
    HostObjects();
    ~HostObjects();
    HostObjects(const HostObjects&) = delete;
    HostObjects& operator=(const HostObjects&) = delete;

    std::uint32_t largeBuffer = 0; // 16 MB, bigger than anything the plugin moves
    std::uint32_t smallBuffer = 0; // 16 bytes, smaller than anything it moves
    std::uint32_t sampler = 0;     // nearest, repeat, a level-of-detail bias
};

enum class InputKind {
    Rgba8,
    Padded,         // hardware size beyond the image, padded in magenta
    MipmapsMissing, // a mipmapping minifying filter and no levels but 0
    StaleMips,      // levels 1 and up made from another picture
    Float32,        // RGBA32F
    Rgb8,           // no alpha channel
    NearestRepeat,  // the texture's own filter nearest, wrapping repeat
};

enum class TargetKind {
    Rgba8,
    DepthStencil, // RGBA8 with a depth-stencil attachment cleared to depth 0, stencil 0
    Srgb,         // SRGB8_ALPHA8
    Float32,      // RGBA32F
};

struct Leftover {
    const char* name;
    InputKind input = InputKind::Rgba8;
    TargetKind target = TargetKind::Rgba8;
    // Sets the state the host leaves before every call; null leaves none.
    void (*leave)(const HostObjects& objects) = nullptr;
};

// Every case, each with a name usable as a test name.
const std::vector<Leftover>& hostLeftovers();

// Puts back every piece of state a leftover may set, as a clean context has it.
void cleanUp();

// State a leftover sets that the plugin must hand back as the host left it:
// depth, stencil, culling, polygon mode, sRGB encoding, logic op, rasteriser
// discard, every pixel-store value, the samplers on units 0 and 1.
struct KeptState {
    std::vector<std::int32_t> values;

    static KeptState capture();
    bool operator==(const KeptState&) const = default;
    std::string describe() const;
};

// The input picture as a host texture of one kind.
class InputTexture {
public:
    InputTexture(const host::Image& picture, InputKind kind);
    ~InputTexture();
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;

    // Width, height, hardware size and name, as code 17 passes them.
    struct Record {
        std::uint32_t width, height, hardwareWidth, hardwareHeight, name;
    } record{};
};

// The host's framebuffer of one kind.
class TargetFramebuffer {
public:
    TargetFramebuffer(int width, int height, TargetKind kind);
    ~TargetFramebuffer();
    TargetFramebuffer(const TargetFramebuffer&) = delete;
    TargetFramebuffer& operator=(const TargetFramebuffer&) = delete;

    bool complete() const { return complete_; }
    std::uint32_t name() const { return framebuffer_; }
    // Colour to an opaque blue-grey, so that a logic op or blending the
    // plugin forgot would show; depth and stencil to 0.
    void clear() const;
    // RGBA8 rows top-down; a float framebuffer's values rounded to 8 bits.
    host::Image read() const;

private:
    int width_;
    int height_;
    TargetKind kind_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t texture_ = 0;
    std::uint32_t depthStencil_ = 0;
    bool complete_ = false;
};

} // namespace analysis
