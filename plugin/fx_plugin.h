#pragma once

#include "ffgl/plugin.h"
#include "plugin/effect_shell.h"

#include <atomic>
#include <cstdint>

// One plugin instance as an FFGL host sees it: the effect shell, driven by
// the host's calls, on the host's clock and in the host's GL context.
class FxPlugin : public ffgl::CFFGLPlugin {
public:
    // An instance of the look desc describes; desc outlives it.
    explicit FxPlugin(const fx::EffectDesc& desc);
    ~FxPlugin() override = default;
    FxPlugin(const FxPlugin&) = delete;
    FxPlugin& operator=(const FxPlugin&) = delete;

    ffgl::FFUInt32 initGL(const ffgl::FFGLViewportStruct* viewport) override;
    ffgl::FFUInt32 releaseGL() override;
    const char* parameterDisplay(ffgl::FFUInt32 index) override;
    ffgl::FFUInt32 setParameter(ffgl::FFUInt32 index, float value) override;
    ffgl::FFUInt32 setParameterText(ffgl::FFUInt32 index, const char* text) override;
    float parameter(ffgl::FFUInt32 index) override;
    const char* parameterText(ffgl::FFUInt32 index) override;
    ffgl::FFUInt32 processFrame(const ffgl::ProcessOpenGLStruct* processData) override;
    void setTempo(float bpm, float barPhase) override;

    // One FxPlugin of desc's look on the heap into *out (the registered factory).
    static ffgl::FFUInt32 create(const fx::EffectDesc& desc, ffgl::CFFGLPlugin** out);
    const char* lookName() const { return lookName_; }

    std::int32_t mixParam() const { return shell_.mixParam(); }
    std::int32_t personParam() const { return shell_.personParam(); }
    std::int64_t framesRendered() const { return shell_.framesRendered(); }
    float tempo() const { return bpm.load(std::memory_order_relaxed); }
    float phase() const { return barPhase.load(std::memory_order_relaxed); }
    const fx::Subject& analysis() const { return shell_.analysis(); }

private:
    fx::EffectShell shell_;
    const char* lookName_;
    char displayText_[128] = {};
    double clockEpoch_ = -1.0;
    double lastClock_ = -1.0;
    // Set by the first code 38. Before it the bar phase runs on the
    // instance's own clock at the default tempo, so "Beat Flip" flips in
    // hosts that never send a tempo; written on the host's audio or clock
    // thread, read once per frame.
    std::atomic<bool> tempoArrived_{false};
};
