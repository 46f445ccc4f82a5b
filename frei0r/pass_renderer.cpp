/*
 * Draws one full-screen pass with a given fragment body, from the input texture into the target.
 * initGL() must have succeeded before render(), and both need the context current, as does
 * releaseGL().
 */
#include "frei0r/pass_renderer.h"

#include "fx/gl/pass_state.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"

#include <string>

namespace frei0r {

bool PassRenderer::initGL() {
    const std::string source = fx::passSource(fragmentBody_);
    return triangle_.init() && program_.link(fx::kFullscreenVertexGlsl, source.c_str(), name_);
}

bool PassRenderer::render(const FrameInput& input, const fx::RenderTarget& target) {
    // The pass takes its size from the target, not from the input. The input is the first texture,
    // hence unit 0 for uIn below.
    fx::beginPass({.framebuffer = target.fbo,
                   .width = target.texture.width,
                   .height = target.texture.height,
                   .program = program_.id,
                   .textures = {input.texture, 0}});
    program_.set("uIn", 0);
    program_.set("uTime", static_cast<float>(input.time));
    triangle_.draw();
    fx::endPass();
    return true;
}

void PassRenderer::releaseGL() {
    program_.release();
    triangle_.release();
}

} // namespace frei0r
