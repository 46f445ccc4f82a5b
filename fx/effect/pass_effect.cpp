/*
 * Draws a look as one full-screen pass, with hooks where a derived class adds its own work.
 * usePassObjects must come before initGL, which links the program from the look's body, and render
 * relies on both.
 */
#include "fx/effect/pass_effect.h"

#include "fx/effect/effect_uniforms.h"
#include "fx/gl/gl.h"
#include "fx/gl/pass_state.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"
#include "plugin/frame_info.h"

#include <string>

namespace fx {

bool PassEffect::initGL() {
    if (objects_ == nullptr) {
        return false;
    }
    const std::string source = effectSource(body);
    if (!program.link(kFullscreenVertexGlsl, source.c_str(), label_)) {
        return false;
    }
    return onInitGL();
}

// The look's hook runs first, while the program still exists.
void PassEffect::releaseGL() {
    onReleaseGL();
    program.release();
}

void PassEffect::render(const FrameInfo* frame) {
    if (frame == nullptr) {
        return;
    }
    // Runs before beginPass, so GL state that a look changes here is set again for the main pass.
    onFrame(frame);
    beginPass({.framebuffer = frame->hostFramebuffer,
               .x = frame->x,
               .y = frame->y,
               .width = frame->width,
               .height = frame->height,
               .program = program.id,
               .sampler = objects_->sampler.id,
               .textures = {frame->inputTexture, frame->maskTexture}});
    setEffectUniforms(program, *frame, numParams_);
    // Comes after the common uniforms, with the program current, so a look can add its own or
    // replace a common one.
    setUniforms(frame, &program);
    objects_->triangle.draw();
    endPass();
}

bool PassEffect::wantsAnalysis(const float* /*values*/) {
    return true;
}
void PassEffect::onResume() {}
// True because initGL returns this answer as its own.
bool PassEffect::onInitGL() {
    return true;
}
void PassEffect::onReleaseGL() {}
void PassEffect::onFrame(const FrameInfo* /*frame*/) {}
void PassEffect::setUniforms(const FrameInfo* /*frame*/, Program* /*program*/) {}

} // namespace fx
