/*
 * Draws a coarse mask at the target's size in one pass, steering its edges by the colours of the
 * input frame. link builds the program and has to succeed before draw, which binds the mask and
 * the input, sets the uniforms and draws one fullscreen triangle.
 */
#include "direct_refine.h"

#include "fx/gl/pass_state.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"

#include <string>

namespace testsupport {
namespace {

const char* const kDirectRefineGlsl = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uMask;
uniform sampler2D uIn;
uniform vec2 uMax;
uniform vec2 uMaskSize;
uniform float uSoft;
void main() {
    vec3 g = fxInput( uIn, vUV, uMax ).rgb;
    vec2 mp = vUV * uMaskSize - 0.5;
    vec2 base = floor( mp );
    float sumM = 0.0;
    float sumW = 0.0;
    for ( int j = -1; j <= 2; ++j ) {
        for ( int i = -1; i <= 2; ++i ) {
            vec2 cell = base + vec2( float( i ), float( j ) );
            vec2 c = ( cell + 0.5 ) / uMaskSize;
            float m = texture( uMask, c ).r;
            vec3 gc = fxInput( uIn, c, uMax ).rgb;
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

} // namespace

bool DirectRefine::link() {
    // Held in a local because link is given a pointer into it.
    const std::string source = fx::passSource(kDirectRefineGlsl);
    return program_.link(fx::kFullscreenVertexGlsl, source.c_str(), "direct-refine");
}

void DirectRefine::release() {
    program_.release();
}

void DirectRefine::draw(const fx::PassObjects& objects, std::uint32_t framebuffer,
                        std::int32_t width, std::int32_t height, const fx::Texture& mask,
                        const fx::SubjectFrame& frame) {
    fx::beginPass({.framebuffer = framebuffer,
                   .width = width,
                   .height = height,
                   .program = program_.id,
                   .sampler = objects.sampler.id,
                   .textures = {mask.id, frame.inputTexture}});
    // The sampler numbers follow the order of .textures above: the mask first, the input second.
    // Change both together.
    program_.set("uMask", 0);
    program_.set("uIn", 1);
    program_.set("uMax", frame.maxU, frame.maxV);
    program_.set("uMaskSize", static_cast<float>(mask.width), static_cast<float>(mask.height));
    program_.set("uSoft", frame.edgeSoft);
    objects.triangle.draw();
    fx::endPass();
}

} // namespace testsupport
