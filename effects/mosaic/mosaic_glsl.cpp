// The look's shader: the GLSL lines made from its tables (slot names and
// ranges of the parameters, the tile geometry), its body as written, and
// the two put together.
#include "effects/mosaic/mosaic.h"

#include "effects/mosaic/mosaic_geometry.h"
#include "effects/mosaic/mosaic_params.h"
#include "fx/gl/source.h"

#include <cctype>
#include <string>

namespace mosaic {

std::string glslNameOf(Param param) {
    std::string name = nameOf(param);
    for (char& c : name) {
        c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string glslParamIndices() {
    std::string lines;
    for (std::size_t i = 0; i < kParamCount; ++i) {
        lines +=
            "const int " + glslNameOf(static_cast<Param>(i)) + " = " + std::to_string(i) + ";\n";
    }
    return lines;
}

std::string glslParamRanges() {
    std::string lines;
    for (std::size_t i = 0; i < kParamCount; ++i) {
        const fx::ParamDesc& desc = kParamDescs[i];
        if (desc.kind == fx::ParamKind::Standard && desc.range.shown()) {
            const std::string name = glslNameOf(static_cast<Param>(i));
            lines += fx::glslDefine(name + "_LO", desc.range.lo);
            lines += fx::glslDefine(name + "_HI", desc.range.hi);
        }
    }
    return lines;
}

std::string glslTileGeometry() {
    return fx::glslDefine("REFERENCE_SIDE", kReferenceSide) +
           fx::glslDefine("BEVEL_DEPTH", kBevelDepth) + fx::glslDefine("BEVEL_WIDTH", kBevelWidth) +
           fx::glslDefine("SEAM_SOFTNESS", kSeamSoftness);
}

} // namespace mosaic

// Parameters are read by the names mosaic_params.h gives their slots
// (uP[TILE_SIZE]), never by number, so that the table alone sets the order;
// a slider's range and the tile geometry come as generated constants
// (TILE_SIZE_LO, BEVEL_WIDTH), never as numbers written here.
// The falling bevel curve is written out: GLSL leaves smoothstep undefined for
// a first edge above the second, and drivers differ there.
const char* const kMosaicGlsl = R"(
uniform float uBeatCount;
uniform float uSeed;
vec3 tileCol( int k ) {
    if ( k == 1 ) return vec3( 0.05, 0.18, 0.85 );
    if ( k == 2 ) return vec3( 0.05, 0.05, 0.05 );
    if ( k == 3 ) return vec3( 0.97, 0.83, 0.05 );
    if ( k == 4 ) return vec3( 0.04, 0.62, 0.25 );
    return vec3( 0.875, 0.004, 0.012 );
}
vec4 effect( vec2 uv ) {
    vec2 px = uv * uRes;
    float u = min( uRes.x, uRes.y ) / REFERENCE_SIDE;
    float a = srcA( uv );
    float ts = mix( TILE_SIZE_LO, TILE_SIZE_HI, uP[TILE_SIZE] ) * u;
    vec2 tp = vec2( px.x, uRes.y - px.y );
    vec2 tile = floor( tp / ts );
    vec2 g = fract( tp / ts );
    vec2 cell = tile + uSeed * vec2( 7.0, 3.0 );
    float rate = mix( FLIP_SPEED_LO, FLIP_SPEED_HI, uP[FLIP_SPEED] ) + 0.001;
    float phase = fxHash12( cell * 1.37 + 4.1 );
    float tick = uP[BEAT_FLIP] > 0.5 ? uBeatCount : floor( uTime * rate * ( 0.5 + phase ) + phase * 7.0 );
    float r = fxHash12( cell + tick * 13.17 );
    float r2 = fxHash12( cell * 3.3 + tick * 5.71 + 1.3 );
    bool shown = r < uP[SHOW];
    bool white = r2 < uP[WHITE_TILES];
    vec3 tc = tileCol( int( uP[TILE_COLOR] + 0.5 ) );
    float pm = uPerson > 0.5 ? person( uv ) : 1.0;
    vec3 range = uPerson > 0.5 ? uPLum : vec3( 0.05, 0.5, 0.95 );
    float l = autoLevel( fxLuma( srcRGB( uv ) ), range );
    if ( uP[NEGATIVE] > 0.5 ) l = 1.0 - l;
    float w = step( mix( 0.15, 0.85, uP[THRESHOLD] ), l );
    vec3 bw = mix( vec3( 0.063, 0.008, 0.031 ), vec3( 0.933, 0.925, 0.92 ), w );
    vec3 base = white ? vec3( 0.835, 0.823, 0.831 ) : tc;
    vec3 col = base;
    if ( shown ) col = mix( base, bw, pm );
    float gw = mix( GRID_LINES_LO, GRID_LINES_HI, uP[GRID_LINES] ) * u / ts;
    float e = min( min( g.x, g.y ), min( 1.0 - g.x, 1.0 - g.y ) );
    float sb = clamp( ( e - BEVEL_WIDTH ) / ( 0.0 - BEVEL_WIDTH ), 0.0, 1.0 );
    col *= 1.0 - BEVEL_DEPTH * ( sb * sb * ( 3.0 - 2.0 * sb ) );
    col = mix( col, vec3( 0.03, 0.0, 0.01 ), 1.0 - smoothstep( gw * 0.5, gw * 0.5 + SEAM_SOFTNESS / ts, e ) );
    col *= scanV( px, uP[SCANLINES] );
    return vec4( col * a, a );
}
)";

const char* mosaicShaderBody() {
    static const std::string body = mosaic::glslParamIndices() + mosaic::glslParamRanges() +
                                    mosaic::glslTileGeometry() + kMosaicGlsl;
    return body.c_str();
}
