/*
 * Draws one full-screen triangle whose fragment shader fetches the input texel under each pixel.
 * initGL has to succeed before render is called, and releaseGL gives up the program and the
 * triangle.
 */
#include "frei0r/copy_renderer.h"

#include "fx/gl/gl.h"
#include "fx/gl/pass_state.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"

#include <string>

namespace frei0r {
namespace {

// texelFetch: exact bytes, whatever the sampling state.
constexpr const char* kCopyBody = R"(
out vec4 fragColor;
uniform sampler2D uIn;
void main() { fragColor = texelFetch( uIn, ivec2( gl_FragCoord.xy ), 0 ); }
)";

} // namespace

bool CopyRenderer::initGL() {
    const std::string source = fx::passSource(kCopyBody);
    // A failed triangle skips the link, since && stops at the first false.
    return triangle_.init() &&
           program_.link(fx::kFullscreenVertexGlsl, source.c_str(), "frei0r copy");
}

bool CopyRenderer::render(const FrameInput& input, const fx::RenderTarget& target) {
    // The pass takes the target's size, and pixel (x, y) fetches input texel (x, y) without
    // scaling, so the input must be at least as large as the target.
    fx::beginPass({.framebuffer = target.fbo,
                   .width = target.texture.width,
                   .height = target.texture.height,
                   .program = program_.id,
                   .textures = {input.texture, 0}});
    program_.set("uIn", 0);
    triangle_.draw();
    fx::endPass();
    return true;
}

void CopyRenderer::releaseGL() {
    program_.release();
    triangle_.release();
}

} // namespace frei0r
