// Supports: tests/analysis/host_leftovers_test.cpp (the leftover states it plants).
// What real hosts leave bound in the context they hand a plugin: pixel-store
// values from their own video uploads, pixel buffers, raster state, sampler
// objects, and inputs and framebuffers of other kinds than plain RGBA8.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <memory>
#include <ostream>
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
    std::uint32_t texture = 0;     // a 1x1 texture the host keeps bound on a high unit
};

// The unit a host keeps its own texture on, above any the plugin uses.
inline constexpr unsigned kHostTextureUnit = 12;

enum class InputKind {
    Rgba8,
    Padded,          // hardware size beyond the image, padded in magenta
    MipmapsMissing,  // a mipmapping minifying filter and no levels but 0
    StaleMips,       // levels 1 and up made from another picture
    Float32,         // RGBA32F
    Rgb8,            // no alpha channel
    NearestRepeat,   // the texture's own filter nearest, wrapping repeat
    SrgbUndecoded,   // SRGB8_ALPHA8 with the texture's sRGB decoding skipped
    HalfTransparent, // RGBA8, every pixel at half alpha (premultiplied): another picture
    SwizzledRedBlue, // blue, green, red bytes with a swizzle that reads them as RGB
    BaseLevelOne,    // level 0 a grey picture twice the size, level 1 the picture, base level 1
};

// The picture an input kind stands for: its own for HalfTransparent, the
// plain RGBA8 one for every other way of storing the same image.
InputKind pictureOf(InputKind kind);

enum class TargetKind {
    Rgba8,
    DepthStencil, // RGBA8 with a depth-stencil attachment cleared to depth 0, stencil 0
    Srgb,         // SRGB8_ALPHA8
    Float32,      // RGBA32F
    Multisampled, // RGBA8 with 4 samples, resolved for reading
    // sRGB colour with 4 samples and a depth-stencil attachment cleared to depth 0, stencil 0
    SrgbMultisampledDepthStencil,
};

struct Leftover {
    const char* name;
    InputKind input = InputKind::Rgba8;
    TargetKind target = TargetKind::Rgba8;
    // Sets the state the host leaves before every call, given the host's
    // framebuffer; null leaves none.
    void (*leave)(const HostObjects& objects, std::uint32_t target) = nullptr;
    // The output size, when not the picture's: samples between the input's texels.
    int width = 0;
    int height = 0;
    // How far a channel may be off in "Whole Frame": a padded input is read
    // at texel positions scaled by another width, which rounds differently.
    int tolerance = 0;
    // "Mix" in "Whole Frame": at 0 the input is copied, so no threshold of
    // the look turns such a rounding step into another tone.
    const char* wholeFrameMix = "0.5";
};

// GoogleTest prints a case by its name.
inline void PrintTo(const Leftover& leftover, std::ostream* out) {
    *out << leftover.name;
}

// Every case, each with a name usable as a test name.
const std::vector<Leftover>& hostLeftovers();

// Puts back every piece of state a leftover may set, as a clean context has it.
void cleanUp();

// State a leftover sets that the plugin must hand back as the host left it:
// depth, stencil, culling, polygon mode, sRGB encoding, logic op, rasteriser
// discard, multisample coverage, clip distances, every pixel-store value, the
// samplers on units 0 and 1, the texture on the host's own unit, and the
// draw buffers of the host's framebuffer.
struct KeptState {
    std::vector<std::int32_t> values;

    static KeptState capture(std::uint32_t hostFramebuffer);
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
    std::uint32_t colour_ = 0; // the multisampled colour renderbuffer
    std::uint32_t depthStencil_ = 0;
    bool complete_ = false;
};

} // namespace analysis
