// The GL state a host expects back from every plugin call that draws:
// captured as a plain value so tests can compare and print it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The sampler objects bound on units 0 to units-1; the active unit is kept.
std::vector<std::int32_t> samplerBindings(int units);

struct GlStateSnapshot {
    static constexpr int kTextureUnits = 8;

    std::int32_t program = 0;
    std::int32_t activeTextureUnit = 0; // 0 for GL_TEXTURE0
    std::array<std::int32_t, kTextureUnits> textures2D{};
    std::int32_t arrayBuffer = 0;
    std::int32_t pixelPackBuffer = 0;
    std::int32_t pixelUnpackBuffer = 0;
    std::int32_t uniformBuffer = 0;
    std::int32_t vertexArray = 0;
    bool blendEnabled = false;
    std::int32_t blendEquationRgb = 0;
    std::int32_t blendEquationAlpha = 0;
    std::int32_t blendSrcRgb = 0;
    std::int32_t blendDstRgb = 0;
    std::int32_t blendSrcAlpha = 0;
    std::int32_t blendDstAlpha = 0;
    std::array<bool, 4> colorMask{};
    std::int32_t drawFramebuffer = 0;
    std::int32_t readFramebuffer = 0;

    // Reads the state of the current context.
    static GlStateSnapshot capture();
    // What a host expects: program 0, unit 0, nothing bound, blending off with
    // ADD and ONE/ZERO, all colours writable, its framebuffer bound.
    static GlStateSnapshot hostDefaults(std::uint32_t hostFramebuffer);

    bool operator==(const GlStateSnapshot&) const = default;

    // One "field=value" per line, for test failure messages.
    std::string describe() const;
};

} // namespace host
