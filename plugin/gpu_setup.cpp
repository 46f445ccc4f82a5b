/*
 * Builds and releases the GPU objects of an instance: the triangle, sampler and program of the
 * bypass copy, a 1x1 white mask, the look's own objects and, for looks flagged for it, the person
 * analysis. The outcome ends up in glReady, which releaseGL clears again.
 */
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/source.h"
#include "fx/log.h"
#include "fx/shaders/shaders.h"
#include "plugin/effect.h"
#include "plugin/fx_plugin.h"

#include <string>

namespace {

// The bypass pass: the used part of the input, unchanged.
constexpr const char* kCopyBody = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMax;
void main() { fragColor = fxInput( uIn, vUV, uMax ); }
)";

constexpr unsigned char kWhite = 255;

} // namespace

ffgl::FFUInt32 FxPlugin::initGL(const ffgl::FFGLViewportStruct* viewport) {
    fx::FlushLog();
    if (viewport != nullptr) {
        currentViewport = *viewport;
    }
    fx::drainGlErrors();

    // The chain stops at the first failure and each later step tests ready again, so nothing more
    // is built after one.
    bool ready = viewport != nullptr && triangle.init() && inputSampler.create();
    if (ready) {
        const std::string source = fx::passSource(kCopyBody);
        ready = copyProgram.link(fx::kFullscreenVertexGlsl, source.c_str(), "copy");
    }
    if (ready) {
        // A single R8 texel of 255 samples as 1.0 in red wherever it is read.
        ready =
            whiteMask.create({.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &kWhite});
    }
    if (ready && effect != nullptr) {
        ready = effect->initGL();
    }
    if (ready && (fx::kEffectDesc.flags & fx::kFlagPersonAnalysis) != 0) {
        ready = subject.initGL();
    }
    glReady = ready;
    // Runs on failure too, so a half-done set-up leaves the same GL state as a finished one.
    fx::resetGlState();
    if (!glReady) {
        fx::Log("%s: GL init failed", fx::kEffectDesc.name);
        return ffgl::kFail;
    }
    return ffgl::kSuccess;
}

ffgl::FFUInt32 FxPlugin::releaseGL() {
    if (effect != nullptr) {
        effect->releaseGL();
    }
    // Always, with or without analysis: it stops the worker first.
    subject.releaseGL();
    copyProgram.release();
    triangle.release();
    inputSampler.release();
    whiteMask.release();
    glReady = false;
    return ffgl::kSuccess;
}
