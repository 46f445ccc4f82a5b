// Supports: the pixel tests in tests/look: effects/mosaic/mosaic_glsl.cpp's formulas on the CPU.
// A CPU model of the tile-wall look, written from its formulas in 32-bit
// float, to predict what the plugin draws at one output pixel.
#pragma once

#include "effects/mosaic/mosaic_params.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace look {

using mosaic::Param;

// Host indices of the shell's parameters, after the look's own.
inline constexpr std::uint32_t kMix = static_cast<std::uint32_t>(mosaic::kParamCount);
inline constexpr std::uint32_t kPerson = kMix + 1;

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Colours are premultiplied RGBA, 0..1 per component.
struct Vec4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

float fxHash12(Vec2 p);
float fxLuma(Vec3 c);
float autoLevel(float l, Vec3 range);
float smoothstep(float edge0, float edge1, float x);
// Brightness factor of the vertical stripes; the phase counts from pixel centres.
float scanV(Vec2 px, float amount, Vec2 res);
// Row k of the tile colour table; any other k gives red.
Vec3 tileColor(int k);

inline constexpr Vec3 kDarkTone{0.063f, 0.008f, 0.031f};
inline constexpr Vec3 kLightTone{0.933f, 0.925f, 0.92f};
inline constexpr Vec3 kWhiteTile{0.835f, 0.823f, 0.831f};
inline constexpr Vec3 kGrout{0.03f, 0.0f, 0.01f};

// The look's parameters in table order, as the shader sees them.
struct LookParams {
    std::array<float, mosaic::kParamCount> values{};

    constexpr float& operator[](Param param) { return values[mosaic::indexOf(param)]; }
    constexpr float operator[](Param param) const { return values[mosaic::indexOf(param)]; }
};
// The defaults of the look's table (the registration tests check them as
// hosts see them).
constexpr LookParams defaultParams() {
    LookParams p;
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        p.values[i] = mosaic::kParamDescs[i].defaultValue;
    }
    return p;
}
inline constexpr LookParams kDefaultParams = defaultParams();

// The uniforms the look reads, without an analysis mask: the mask is white
// and the luma range is the fixed whole-frame one.
struct LookUniforms {
    Vec2 res;
    LookParams p = kDefaultParams;
    float time = 0.0f;
    float beatCount = 0.0f;
    float mix = 1.0f;
};

// The per-tile random draws of one tick.
struct TileDraw {
    // What the tick is the whole part of: the beat count, or the tile's
    // clock position when tiles flip at their own pace.
    float tickPosition = 0.0f;
    float r = 0.0f;
    float r2 = 0.0f;
    bool shown = false;
    bool white = false;
};

float tileSize(const LookUniforms& u);
// tileIndex counts columns from the left and rows from the top.
TileDraw tileDraw(const LookUniforms& u, Vec2 tileIndex);

// The look's premultiplied result at uv (y up) for the source colour there.
Vec4 effect(const LookUniforms& u, Vec2 uv, Vec4 source);
// What the pass writes: the clamped look cross-faded with the source by mix.
Vec4 composite(const LookUniforms& u, Vec2 uv, Vec4 source);

// The centre of pixel (x, y), y counted from the bottom row, in uv.
Vec2 pixelCentreUv(int x, int y, Vec2 res);

} // namespace look
