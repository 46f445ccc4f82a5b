#pragma once

#include <array>
#include <cstdint>

namespace fx {

// Texture units a pass may read: 0 and 1.
inline constexpr int kPassUnits = 2;
// The clip distances every GL 4.1 context has.
inline constexpr int kClipDistances = 8;

// Everything one full-screen pass draws with. Every pass of the plugin sets
// all of it through beginPass, because a host's context arrives with whatever
// its own drawing left: culling, a scissor box, depth or stencil tests
// against its attachments, line polygons, sampler objects.
struct PassBinding {
    std::uint32_t framebuffer = 0;
    // The viewport: the plugin's own targets are drawn from their corner, a
    // host's framebuffer in the rectangle the host gave.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t program = 0;
    // The plugin's sampler, bound on every unit with a texture.
    std::uint32_t sampler = 0;
    // Unit i reads textures[i]; 0 leaves the unit empty.
    std::array<std::uint32_t, kPassUnits> textures{};
};

// The fixed-function state every pass and clear of the plugin needs: scissor,
// depth, stencil, culling, blending, logic op, rasteriser discard, sRGB
// encoding, sample coverage and clip distances off, polygons filled, all
// colour channels written.
void setPassRasterState();

// Binds framebuffer (drawing to its colour attachment 0), viewport, program,
// textures and sampler, after setPassRasterState. Unit 0 is left active.
void beginPass(const PassBinding& pass);

// Unbinds what beginPass bound on the pass's units, and the program.
void endPass();

} // namespace fx
