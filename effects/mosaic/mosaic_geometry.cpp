/*
 * Writes the shared tile geometry constants out as GLSL defines, so the shader uses the C++
 * values.
 */
#include "effects/mosaic/mosaic_geometry.h"

#include "fx/gl/source.h"

namespace mosaic {

std::string glslTileGeometry() {
    return fx::glslDefine("REFERENCE_SIDE", kReferenceSide) +
           fx::glslDefine("BEVEL_DEPTH", kBevelDepth) + fx::glslDefine("BEVEL_WIDTH", kBevelWidth) +
           fx::glslDefine("SEAM_SOFTNESS", kSeamSoftness);
}

} // namespace mosaic
