#pragma once

#include "ffgl/plugin.h"
#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/program.h"
#include "fx/gl/sampler.h"
#include "fx/gl/texture.h"
#include "fx/subject/subject.h"
#include "plugin/effect_desc.h"

#include <cstdint>
#include <vector>

namespace fx {
class Effect;
}

// One plugin instance as the host sees it: the effect's parameters plus
// "Mix" (and "Person", "Edge Soft" for looks that use the person analysis),
// the GPU objects of the shell, and the look it drives every frame.
class FxPlugin : public ffgl::CFFGLPlugin {
public:
    FxPlugin();
    ~FxPlugin() override;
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

    // The registered factory: one FxPlugin on the heap into *out.
    static ffgl::FFUInt32 create(ffgl::CFFGLPlugin** out);

    std::int32_t mixParam() const { return mixIndex_; }
    std::int32_t personParam() const { return personIndex_; }
    std::int64_t framesRendered() const { return frameCounter_; }
    float tempo() const { return bpm.load(std::memory_order_relaxed); }
    float phase() const { return barPhase.load(std::memory_order_relaxed); }
    const fx::Subject& analysis() const { return subject_; }

private:
    void declareParameters();

    std::int32_t effectParamCount_ = 0;
    std::int32_t mixIndex_ = -1;
    std::int32_t personIndex_ = -1;
    std::int32_t edgeSoftIndex_ = -1;
    std::vector<float> values_;
    char displayText_[128] = {};
    fx::Effect* effect_ = nullptr;
    fx::Subject subject_;
    bool bypassed_ = false;
    double clockEpoch_ = -1.0;
    double lastClock_ = -1.0;
    std::int64_t frameCounter_ = 0;

    // GPU objects of the shell, built by initGL and released by releaseGL.
    fx::Program copyProgram_;
    fx::FullscreenTriangle triangle_;
    fx::Sampler inputSampler_; // the bypass copy's
    fx::Texture whiteMask_;
    bool glReady_ = false;
};
