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

    std::int32_t mixParam() const { return mixIndex; }
    std::int32_t personParam() const { return personIndex; }
    std::int32_t edgeSoftParam() const { return edgeSoftIndex; }
    std::int64_t framesRendered() const { return frameCounter; }
    float tempo() const { return bpm.load(std::memory_order_relaxed); }
    float phase() const { return barPhase.load(std::memory_order_relaxed); }
    const fx::Subject& analysis() const { return subject; }

private:
    void declareParameters();

    std::int32_t effectParamCount = 0;
    std::int32_t mixIndex = -1;
    std::int32_t personIndex = -1;
    std::int32_t edgeSoftIndex = -1;
    std::vector<float> values;
    std::vector<fx::ParamDesc> paramDescs;
    char displayText[128] = {};
    fx::Effect* effect = nullptr;
    fx::Subject subject;
    bool bypassed = false;
    double clockEpoch = -1.0;
    double lastClock = -1.0;
    std::int64_t frameCounter = 0;

    // GPU objects of the shell, built by initGL and released by releaseGL.
    fx::Program copyProgram;
    fx::FullscreenTriangle triangle;
    fx::Sampler inputSampler; // the bypass copy's
    fx::Texture whiteMask;
    bool glReady = false;
};
