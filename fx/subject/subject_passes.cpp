#include "fx/subject/subject_passes.h"

namespace fx {

// A 4 x 4 box average inside each output pixel's footprint, un-premultiplied:
// the network wants the picture itself, not its coverage.
const char* const kSubjectDownGlsl = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMax;
uniform vec4 uRoi;
uniform vec2 uStep;
void main() {
    vec2 p = uRoi.xy + vUV * uRoi.zw;
    vec4 sum = vec4( 0.0 );
    for ( int j = 0; j < 4; ++j ) {
        for ( int i = 0; i < 4; ++i ) {
            vec2 q = clamp( p + ( vec2( float( i ), float( j ) ) - 1.5 ) * 0.25 * uStep, 0.0, 1.0 );
            sum += fxInput( uIn, q, uMax );
        }
    }
    vec4 a = sum / 16.0;
    vec3 rgb = a.a > 0.002 ? a.rgb / a.a : vec3( 0.0 );
    fragColor = vec4( clamp( rgb, 0.0, 1.0 ), a.a );
}
)";

// The refine's per-cell values, once per frame: for every coarse cell a tap
// can reach (two cells of margin on each side, where the clamped reads give
// the edge's values), the mask value and the guide colour at its centre.
// Each texel of the RGBA32F table holds them exactly as the taps read them.
const char* const kSubjectRefineCellsGlsl = R"(
out vec4 fragColor;
uniform sampler2D uMask;
uniform sampler2D uIn;
uniform vec2 uMax;
uniform vec2 uMaskSize;
void main() {
    vec2 cell = floor( gl_FragCoord.xy ) - 2.0;
    vec2 c = ( cell + 0.5 ) / uMaskSize;
    float m = texture( uMask, c ).r;
    vec3 gc = fxInput( uIn, c, uMax ).rgb;
    fragColor = vec4( gc, m );
}
)";

// Joint bilateral upsampling of the worker's mask, guided by the current
// frame, so that mask edges sit on the colour edges of this picture. Each
// tap reads its cell's mask value and guide colour from the cell table.
const char* const kSubjectRefineGlsl = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uCells;
uniform sampler2D uIn;
uniform vec2 uMax;
uniform vec2 uMaskSize;
uniform float uSoft;
void main() {
    vec3 g = fxInput( uIn, vUV, uMax ).rgb;
    vec2 mp = vUV * uMaskSize - 0.5;
    vec2 base = floor( mp );
    ivec2 texel = ivec2( base ) + 2;
    float sumM = 0.0;
    float sumW = 0.0;
    for ( int j = -1; j <= 2; ++j ) {
        for ( int i = -1; i <= 2; ++i ) {
            vec2 cell = base + vec2( float( i ), float( j ) );
            vec4 t = texelFetch( uCells, texel + ivec2( i, j ), 0 );
            float m = t.a;
            vec3 gc = t.rgb;
            vec2 d = cell - mp;
            float ws = exp( -dot( d, d ) * 0.78 );
            vec3 dg = g - gc;
            float wr = exp( -dot( dg, dg ) * 40.0 );
            float w = ws * ( wr + 0.02 );
            sumM += m * w;
            sumW += w;
        }
    }
    float m = sumM / max( sumW, 1e-5 );
    float s = 0.03 + 0.45 * uSoft;
    fragColor = vec4( smoothstep( 0.5 - s, 0.5 + s, m ) );
}
)";

const char* const kSubjectAlphaGlsl = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMax;
void main() { fragColor = vec4( fxInput( uIn, vUV, uMax ).a ); }
)";

} // namespace fx
