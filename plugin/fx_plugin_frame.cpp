#include "ffgl/frame_clock.h"
#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/log.h"
#include "plugin/fx_plugin.h"
#include "plugin/host_app_resize.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kClockRestartGap = 1.0;
// The beat of a host that sends no tempo: 120 bpm, four beats to the bar.
constexpr double kOwnBarSeconds = 4.0 * 60.0 / 120.0;

// Where the instance's own bar stands at effect time `time`: 0 <= phase < 1.
float ownBarPhase(double time) {
    const double bars = time / kOwnBarSeconds;
    const auto phase = static_cast<float>(bars - std::floor(bars));
    return phase < 1.0f ? phase : 0.0f;
}

} // namespace

ffgl::FFUInt32 FxPlugin::processFrame(const ffgl::ProcessOpenGLStruct* processData) {
    fx::FlushLog();
    if (!shell_.glReady() || processData == nullptr || processData->numInputTextures == 0 ||
        processData->inputTextures == nullptr) {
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
        deltaTime = fx::kFirstFrameDelta;
    } else {
        const double step = t - lastClock_;
        if (step > kClockRestartGap) {
            clockEpoch_ = t;
        }
        deltaTime = step > 0.0 ? std::min(step, fx::kMaxFrameDelta) : 0.0;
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

    const double time = t - clockEpoch_;
    const bool hostTempo = tempoArrived_.load(std::memory_order_relaxed);
    const fx::FrameStateGuard hostState(processData->HostFBO);
    shell_.render(
        {// The host's rectangle: drawn there and nowhere else in its framebuffer.
         .x = static_cast<std::int32_t>(currentViewport.x),
         .y = static_cast<std::int32_t>(currentViewport.y),
         .width = width,
         .height = height,
         .time = time,
         .deltaTime = deltaTime,
         .bpm = bpm.load(std::memory_order_relaxed),
         .barPhase = hostTempo ? barPhase.load(std::memory_order_relaxed) : ownBarPhase(time),
         .inputTexture = input->Handle,
         .maxU = static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
         .maxV = static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight),
         .hostFramebuffer = processData->HostFBO},
        {.now = t});
    return ffgl::kSuccess;
}

void FxPlugin::setTempo(float newBpm, float newBarPhase) {
    // Any code 38 hands the beat to the host, even one whose values are
    // refused below (a beat detector not locked on yet sends bpm = +inf).
    tempoArrived_.store(true, std::memory_order_relaxed);
    if (std::isfinite(newBpm) && newBpm > 0.0f && newBpm < 1000.0f) {
        bpm.store(newBpm, std::memory_order_relaxed);
    }
    if (std::isfinite(newBarPhase) && std::fabs(newBarPhase) < 1000000.0f) {
        const float f = newBarPhase - std::floor(newBarPhase);
        barPhase.store((f >= 0.0f && f < 1.0f) ? f : 0.0f, std::memory_order_relaxed);
    }
}
