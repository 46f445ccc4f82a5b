#include "ffgl/frame_clock.h"
#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/log.h"
#include "plugin/fx_plugin.h"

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

// Some hosts change their output size without code 23: they renew their
// framebuffer, set the GL viewport to the new size and pass an input of that
// size. A plugin built on the usual SDK draws into whatever viewport the host
// set, so such hosts look right elsewhere. The viewport the host left is
// taken as the new size when it starts where the last one did, differs from the last
// size and is exactly the input's declared size. Anything else (a viewport
// another layer left behind, an input smaller than the output) keeps the
// last size, so hosts that never set the viewport are not misled by it; an
// instance whose last size was empty stays without a picture until resized.
// Reads GL_VIEWPORT; changes no GL state.
bool hostAppShowsNewSize(const ffgl::FFGLViewportStruct& last, const ffgl::FFGLTextureStruct& input,
                         ffgl::FFGLViewportStruct& shown) {
    // A host that announced no drawable size gets no picture until it sends
    // one (code 18 or 23); only a drawing instance follows the viewport.
    constexpr ffgl::FFUInt32 kLargest = 0x7FFFFFFF;
    if (last.width == 0 || last.height == 0 || last.width > kLargest || last.height > kLargest) {
        return false;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != static_cast<GLint>(last.x) || viewport[1] != static_cast<GLint>(last.y) ||
        viewport[2] <= 0 || viewport[3] <= 0) {
        return false;
    }
    const auto width = static_cast<ffgl::FFUInt32>(viewport[2]);
    const auto height = static_cast<ffgl::FFUInt32>(viewport[3]);
    if ((width == last.width && height == last.height) || width != input.Width ||
        height != input.Height) {
        return false;
    }
    shown = ffgl::FFGLViewportStruct{last.x, last.y, width, height};
    return true;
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
    if (hostAppShowsNewSize(currentViewport, *input, shown)) {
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
