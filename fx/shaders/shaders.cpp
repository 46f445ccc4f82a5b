#include "fx/shaders/shaders.h"

namespace fx {

const char* const kFullscreenVertexGlsl = R"(#version 410 core
out vec2 vUV;
void main() {
    vec2 p = vec2( float( ( gl_VertexID << 1 ) & 2 ), float( gl_VertexID & 2 ) );
    vUV = p;
    gl_Position = vec4( 2.0 * p - 1.0, 0.0, 1.0 );
}
)";

// fxInput reads a host texture whose image fills [0, maxUV] of it, uv in 0..1
// of the image. It clamps to the image's outer texel centres, so bilinear
// taps never reach a padded texture's texels beyond the image: on an
// unpadded texture that is what edge clamping does anyway.
const char* const kCommonGlsl = R"(
float fxHash12( vec2 p ) {
    vec3 q = fract( p.xyx * 0.1031 );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.x + q.y ) * q.z );
}
vec2 fxHash22( vec2 p ) {
    vec3 q = fract( p.xyx * vec3( 0.1031, 0.1030, 0.0973 ) );
    q += dot( q, q.yzx + 33.33 );
    return fract( ( q.xx + q.yz ) * q.zy );
}
float fxHash11( float p ) {
    p = fract( p * 0.1031 );
    p *= p + 33.33;
    p *= p + p;
    return fract( p );
}
float fxNoise( vec2 p ) {
    vec2 i = floor( p );
    vec2 f = fract( p );
    vec2 u = f * f * ( 3.0 - 2.0 * f );
    float a = fxHash12( i );
    float b = fxHash12( i + vec2( 1.0, 0.0 ) );
    float c = fxHash12( i + vec2( 0.0, 1.0 ) );
    float d = fxHash12( i + vec2( 1.0, 1.0 ) );
    return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}
float fxLuma( vec3 c ) { return dot( c, vec3( 0.2126, 0.7152, 0.0722 ) ); }
vec3 fxUnpremul( vec4 c ) { return c.a > 0.0001 ? c.rgb / c.a : vec3( 0.0 ); }
float fxStripe( float coord, float period, float duty ) { return step( fract( coord / period ), duty ); }
vec4 fxInput( sampler2D s, vec2 uv, vec2 maxUV ) {
    vec2 halfTexel = 0.5 / vec2( textureSize( s, 0 ) );
    return texture( s, clamp( uv * maxUV, halfTexel, maxUV - halfTexel ) );
}
)";

// scanV measures the stripe phase from pixel centres (px.x - 0.5): with the
// 2-pixel period of 1080-line output every centre would otherwise sit on the
// cosine's zero crossing and the stripes would vanish.
const char* const kEffectHeaderGlsl = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform sampler2D uMask;
uniform vec2 uMax;
uniform vec2 uRes;
uniform float uTime;
uniform float uMix;
uniform float uP[FX_PARAM_SLOTS];
uniform vec4 uBox;
uniform vec3 uHead;
uniform vec4 uFace;
uniform float uHasFace;
uniform float uHasPerson;
uniform float uPerson;
uniform float uBeat;
uniform float uFrame;
uniform vec3 uPLum;
uniform vec3 uFLum;
float autoLevel( float l, vec3 r ) { return clamp( ( l - r.x ) / max( r.z - r.x, 0.08 ), 0.0, 1.0 ); }
vec4 srcPM( vec2 uv ) { return fxInput( uIn, uv, uMax ); }
vec3 srcRGB( vec2 uv ) { vec4 c = srcPM( uv ); return c.a > 0.0001 ? c.rgb / c.a : vec3( 0.0 ); }
float srcA( vec2 uv ) { return srcPM( uv ).a; }
float person( vec2 uv ) { return texture( uMask, clamp( uv, vec2( 0.0 ), vec2( 1.0 ) ) ).r; }
float scanV( vec2 px, float amount ) {
    float period = max( 2.0, uRes.y / 640.0 );
    float s = 0.5 + 0.5 * cos( 6.2831853 * ( px.x - 0.5 ) / period );
    return 1.0 - amount * 0.22 * s;
}
)";

const char* const kEffectMainGlsl = R"(
void main() {
    vec4 o = effect(vUV);
    vec4 s = srcPM(vUV);

    fragColor = mix(s, clamp(o, 0.0, 1.0), clamp(uMix, 0.0, 1.0));
}
)";

} // namespace fx
