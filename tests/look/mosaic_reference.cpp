/*
 * Computes on the CPU, in float, the colour the look should give one pixel, as a set of pure
 * functions. composite calls effect, which finds the tile under the pixel, lets tileDraw decide
 * its state for the current tick, picks a colour and then applies bevel, grout and stripes in that
 * order; the mix with the source comes last. The geometry constants come from the effect's own
 * header, so a change there moves the expected values as well.
 */
#include "mosaic_reference.h"

#include "effects/mosaic/mosaic_geometry.h"

#include <algorithm>
#include <cmath>

namespace look {
namespace {

// GLSL built-ins, in float.
float fract(float x) {
    return x - std::floor(x);
}
float mixf(float a, float b, float t) {
    return a + (b - a) * t;
}
float clampf(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}
float step(float edge, float x) {
    return x < edge ? 0.0f : 1.0f;
}

Vec3 mix3(Vec3 a, Vec3 b, float t) {
    return {mixf(a.x, b.x, t), mixf(a.y, b.y, t), mixf(a.z, b.z, t)};
}
Vec3 scale(Vec3 c, float k) {
    return {c.x * k, c.y * k, c.z * k};
}

Vec3 srcRGB(Vec4 c) {
    // Undoes the premultiplied alpha; near zero alpha the division would blow up, so a default
    // colour is returned instead.
    if (c.a > 0.0001f) {
        return {c.r / c.a, c.g / c.a, c.b / c.a};
    }
    return {};
}

// A slider's value in the units of its table range, as the shader's mix().
float inRange(const LookParams& p, Param param) {
    const fx::ParamRange& range = mosaic::rowOf(param).range;
    return mixf(range.lo, range.hi, p[param]);
}

// The output's scale: its shorter side over the reference side.
float outputUnit(const LookUniforms& u) {
    return std::min(u.res.x, u.res.y) / mosaic::kReferenceSide;
}

float tickPosition(const LookUniforms& u, Vec2 tile) {
    if (u.p[Param::BeatFlip] > 0.5f) {
        return u.beatCount;
    }
    const float rate = inRange(u.p, Param::FlipSpeed) + 0.001f;
    const float phase = fxHash12({tile.x * 1.37f + 4.1f, tile.y * 1.37f + 4.1f});
    // The hash gives each tile its own speed, 0.5 to 1.5 times the rate, and a head start of up to
    // 7 ticks, so the wall does not flip in unison.
    return u.time * rate * (0.5f + phase) + phase * 7.0f;
}

} // namespace

float fxHash12(Vec2 p) {
    Vec3 q{fract(p.x * 0.1031f), fract(p.y * 0.1031f), fract(p.x * 0.1031f)};
    const float d = q.x * (q.y + 33.33f) + q.y * (q.z + 33.33f) + q.z * (q.x + 33.33f);
    q = {q.x + d, q.y + d, q.z + d};
    return fract((q.x + q.y) * q.z);
}

float fxLuma(Vec3 c) {
    return c.x * 0.2126f + c.y * 0.7152f + c.z * 0.0722f;
}

float autoLevel(float l, Vec3 range) {
    return clampf((l - range.x) / std::max(range.z - range.x, 0.08f), 0.0f, 1.0f);
}

float smoothstep(float edge0, float edge1, float x) {
    // edge0 may be the larger one, which makes the curve fall: for (0.08, 0, 0.04) both
    // differences are negative and s is 0.5. Equal edges would divide by zero.
    const float s = clampf((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

float scanV(Vec2 px, float amount, Vec2 res) {
    // Up to 1280 px high the period is 2, so columns alternate between the full darkening at x 0.5
    // and none at 1.5.
    const float period = std::max(2.0f, res.y / 640.0f);
    const float s = 0.5f + 0.5f * std::cos(6.2831853f * (px.x - 0.5f) / period);
    return 1.0f - amount * 0.22f * s;
}

Vec3 tileColor(int k) {
    switch (k) {
    case 1:
        return {0.05f, 0.18f, 0.85f};
    case 2:
        return {0.05f, 0.05f, 0.05f};
    case 3:
        return {0.97f, 0.83f, 0.05f};
    case 4:
        return {0.04f, 0.62f, 0.25f};
    default:
        return {0.875f, 0.004f, 0.012f};
    }
}

float tileSize(const LookUniforms& u) {
    return inRange(u.p, Param::TileSize) * outputUnit(u);
}

TileDraw tileDraw(const LookUniforms& u, Vec2 tile) {
    TileDraw draw;
    draw.tickPosition = tickPosition(u, tile);
    // The floor holds both draws still for a whole tick; r and r2 hash different inputs, so
    // showing and whiteness are decided separately.
    const float t = std::floor(draw.tickPosition);
    draw.r = fxHash12({tile.x + t * 13.17f, tile.y + t * 13.17f});
    draw.r2 = fxHash12({tile.x * 3.3f + t * 5.71f + 1.3f, tile.y * 3.3f + t * 5.71f + 1.3f});
    draw.shown = draw.r < u.p[Param::Show];
    draw.white = draw.r2 < u.p[Param::WhiteTiles];
    return draw;
}

Vec4 effect(const LookUniforms& u, Vec2 uv, Vec4 source) {
    const Vec2 px{uv.x * u.res.x, uv.y * u.res.y};
    const float unit = outputUnit(u);
    const float a = source.a;
    const float ts = tileSize(u);
    const Vec2 tp{px.x, u.res.y - px.y};
    const Vec2 tile{std::floor(tp.x / ts), std::floor(tp.y / ts)};
    const Vec2 g{fract(tp.x / ts), fract(tp.y / ts)};
    const TileDraw draw = tileDraw(u, tile);

    const Vec3 tc = tileColor(static_cast<int>(u.p[Param::TileColor] + 0.5f));
    float l = autoLevel(fxLuma(srcRGB(source)), {0.05f, 0.5f, 0.95f});
    if (u.p[Param::Negative] > 0.5f) {
        l = 1.0f - l;
    }
    const float w = step(mixf(0.15f, 0.85f, u.p[Param::Threshold]), l);
    const Vec3 bw = mix3(kDarkTone, kLightTone, w);
    const Vec3 base = draw.white ? kWhiteTile : tc;
    // Without an analysis mask the mask value is 1 everywhere.
    Vec3 col = draw.shown ? mix3(base, bw, 1.0f) : base;

    // Grout width as a fraction of the tile, like e: 4 px on 130 px tiles is about 0.031, half of
    // it on each side of the border.
    const float gw = inRange(u.p, Param::GridLines) * unit / ts;
    const float e = std::min(std::min(g.x, g.y), std::min(1.0f - g.x, 1.0f - g.y));
    col = scale(col, 1.0f - mosaic::kBevelDepth * smoothstep(mosaic::kBevelWidth, 0.0f, e));
    // The softness keeps the two edges apart even at zero grout, which leaves a faint seam.
    col =
        mix3(col, kGrout, 1.0f - smoothstep(gw * 0.5f, gw * 0.5f + mosaic::kSeamSoftness / ts, e));
    col = scale(col, scanV(px, u.p[Param::Scanlines], u.res));
    return {col.x * a, col.y * a, col.z * a, a};
}

Vec4 composite(const LookUniforms& u, Vec2 uv, Vec4 source) {
    const Vec4 o = effect(u, uv, source);
    const float t = clampf(u.mix, 0.0f, 1.0f);
    // The look is clamped before mixing, so that out-of-range values cannot shift a partial mix.
    return {mixf(source.r, clampf(o.r, 0.0f, 1.0f), t), mixf(source.g, clampf(o.g, 0.0f, 1.0f), t),
            mixf(source.b, clampf(o.b, 0.0f, 1.0f), t), mixf(source.a, clampf(o.a, 0.0f, 1.0f), t)};
}

Vec2 pixelCentreUv(int x, int y, Vec2 res) {
    return {(static_cast<float>(x) + 0.5f) / res.x, (static_cast<float>(y) + 0.5f) / res.y};
}

} // namespace look
