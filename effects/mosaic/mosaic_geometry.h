// The tile wall's scale and border finish, written once: the shader gets
// them as generated constants, and the look tests' CPU model and the render
// tool's mask recovery, which undoes the border finish, read them here.
#pragma once

#include <string>

namespace mosaic {

// Lengths in pixels are as written for an output whose shorter side is
// this long; other outputs scale them by their shorter side over it.
inline constexpr float kReferenceSide = 1080.0f;
// The bevel darkens a tile's colour by up to this share at its edge, easing
// out over this share of the tile's side.
inline constexpr float kBevelDepth = 0.10f;
inline constexpr float kBevelWidth = 0.08f;
// The grout line's edge is smoothed over this many pixels.
inline constexpr float kSeamSoftness = 0.6f;

// GLSL put ahead of the look's body: "#define REFERENCE_SIDE 1080.0" and
// likewise BEVEL_DEPTH, BEVEL_WIDTH and SEAM_SOFTNESS.
std::string glslTileGeometry();

} // namespace mosaic
