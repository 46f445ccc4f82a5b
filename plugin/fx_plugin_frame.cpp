#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/host_app_draw_state.h"
#include "fx/gl/pass_state.h"
#include "fx/log.h"
#include "fx/subject/person_mode.h"
#include "plugin/effect.h"
#include "plugin/frame_clock.h"
#include "plugin/frame_info.h"
#include "plugin/fx_plugin.h"
#include "plugin/host_app_resize.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBypassMix = 0.002f;
constexpr double kFirstFrameDelta = 1.0 / 60.0;
constexpr double kMaxDelta = 0.25;
constexpr double kClockRestartGap = 1.0;

} // namespace

ffgl::FFUInt32 FxPlugin::processFrame(const ffgl::ProcessOpenGLStruct* processData) {
    fx::FlushLog();
    if (!glReady_ || effect_ == nullptr || processData == nullptr ||
        processData->numInputTextures == 0 || processData->inputTextures == nullptr) {
        return ffgl::kFail;
    }
    const ffgl::FFGLTextureStruct* input = processData->inputTextures[0];
    // A name that is no texture would only raise GL errors (and sends Mesa's
    // driver down paths that leak); hosts never mean it.
    if (input == nullptr || input->Handle == 0 || input->HardwareWidth == 0 ||
        input->HardwareHeight == 0 || glIsTexture(input->Handle) == GL_FALSE) {
        return ffgl::kFail;
    }

    // With the host's transform feedback recording, every draw of ours would
    // fail (and a program change too): the frame is refused untouched.
    if (fx::transformFeedbackRecording()) {
        return ffgl::kFail;
    }

    const double t = fx::processClockSeconds();
    double deltaTime = 0.0;
    if (clockEpoch_ < 0.0) {
        clockEpoch_ = t;
        deltaTime = kFirstFrameDelta;
    } else {
        const double step = t - lastClock_;
        if (step > kClockRestartGap) {
            clockEpoch_ = t;
        }
        deltaTime = step > 0.0 ? std::min(step, kMaxDelta) : 0.0;
    }
    lastClock_ = t;

    ffgl::FFGLViewportStruct shown{};
    if (fx::hostAppShowsNewSize(currentViewport, *input, shown)) {
        resize(&shown);
    }
    const auto width = static_cast<std::int32_t>(currentViewport.width);
    const auto height = static_cast<std::int32_t>(currentViewport.height);
    if (width <= 0 || height <= 0) {
        return ffgl::kFail;
    }

    fx::FrameInfo frame;
    frame.width = width;
    frame.height = height;
    frame.time = t - clockEpoch_;
    frame.deltaTime = deltaTime;
    frame.frame = frameCounter_++;
    frame.bpm = bpm.load(std::memory_order_relaxed);
    frame.barPhase = barPhase.load(std::memory_order_relaxed);
    frame.inputTexture = input->Handle;
    frame.maxU = static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth);
    frame.maxV = static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight);
    frame.maskTexture = whiteMask_.id;
    frame.maskIsPerson = false;
    frame.analysis = &subject_.smoothedResult();
    frame.hostFramebuffer = processData->HostFBO;
    frame.params = values_.data();
    frame.mix = values_[static_cast<std::size_t>(mixIndex_)];

    const fx::HostAppDrawState hostAppState = fx::HostAppDrawState::capture(frame.hostFramebuffer);
    if (frame.mix <= kBypassMix) {
        fx::beginPass({.framebuffer = frame.hostFramebuffer,
                       .width = width,
                       .height = height,
                       .program = copyProgram_.id,
                       .sampler = inputSampler_.id,
                       .textures = {frame.inputTexture, 0}});
        copyProgram_.set("uIn", 0);
        copyProgram_.set("uMax", frame.maxU, frame.maxV);
        triangle_.draw();
        fx::endPass();
        bypassed_ = true;
    } else {
        if (bypassed_) {
            effect_->onResume();
            bypassed_ = false;
        }
        if ((fx::kEffectDesc.flags & fx::kFlagPersonAnalysis) != 0 &&
            effect_->wantsAnalysis(values_.data())) {
            const fx::PersonMode mode =
                fx::personModeOf(values_[static_cast<std::size_t>(personIndex_)]);
            subject_.process({.inputTexture = frame.inputTexture,
                              .maxU = frame.maxU,
                              .maxV = frame.maxV,
                              .width = width,
                              .height = height,
                              .mode = mode,
                              .edgeSoft = values_[static_cast<std::size_t>(edgeSoftIndex_)],
                              .faceWanted = (fx::kEffectDesc.flags & fx::kFlagFaceDetection) != 0,
                              .now = t,
                              .dt = deltaTime,
                              .hostFramebuffer = frame.hostFramebuffer});
            frame.maskTexture = subject_.maskTexture();
            frame.maskIsPerson = mode != fx::PersonMode::WholeFrame;
        }
        effect_->render(&frame);
    }

    fx::resetGlState();
    hostAppState.restore();
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
    return ffgl::kSuccess;
}

void FxPlugin::setTempo(float newBpm, float newBarPhase) {
    if (std::isfinite(newBpm) && newBpm > 0.0f && newBpm < 1000.0f) {
        bpm.store(newBpm, std::memory_order_relaxed);
    }
    if (std::isfinite(newBarPhase) && std::fabs(newBarPhase) < 1000000.0f) {
        const float f = newBarPhase - std::floor(newBarPhase);
        barPhase.store((f >= 0.0f && f < 1.0f) ? f : 0.0f, std::memory_order_relaxed);
    }
}
