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

    bool ready = viewport != nullptr && triangle_.init() && inputSampler_.create();
    if (ready) {
        const std::string source = fx::passSource(kCopyBody);
        ready = copyProgram_.link(fx::kFullscreenVertexGlsl, source.c_str(), "copy");
    }
    if (ready) {
        ready = whiteMask_.create(
            {.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &kWhite});
    }
    if (ready && effect_ != nullptr) {
        ready = effect_->initGL();
    }
    if (ready && (fx::kEffectDesc.flags & fx::kFlagPersonAnalysis) != 0) {
        ready = subject_.initGL();
    }
    glReady_ = ready;
    fx::resetGlState();
    if (!glReady_) {
        fx::Log("%s: GL init failed", fx::kEffectDesc.name);
        return ffgl::kFail;
    }
    return ffgl::kSuccess;
}

ffgl::FFUInt32 FxPlugin::releaseGL() {
    if (effect_ != nullptr) {
        effect_->releaseGL();
    }
    // Always, with or without analysis: it stops the worker first.
    subject_.releaseGL();
    copyProgram_.release();
    triangle_.release();
    inputSampler_.release();
    whiteMask_.release();
    glReady_ = false;
    return ffgl::kSuccess;
}
