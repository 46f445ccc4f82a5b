// GLSL text shared by every pass of the plugin.
#pragma once

namespace fx {

// The one vertex shader: a full-screen triangle from gl_VertexID, vUV 0..1 with
// (0, 0) at the lower-left of the viewport.
extern const char* const kFullscreenVertexGlsl;
// Hashes, noise, luma, un-premultiplication and stripes; prepended to every fragment shader.
extern const char* const kCommonGlsl;
// The number of parameter slots every look has in uP[]; the effect header
// declares uP[FX_PARAM_SLOTS], a constant effectSource() defines from this.
inline constexpr int kEffectParamSlots = 32;
// The interface of every look: inputs, output, the uniform block and sampling helpers.
extern const char* const kEffectHeaderGlsl;
// main(): the look's result, clamped and cross-faded with the source by uMix.
extern const char* const kEffectMainGlsl;

} // namespace fx
