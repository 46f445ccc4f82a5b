#pragma once

#include "fx/gl/pass_objects.h"
#include "fx/gl/program.h"
#include "plugin/effect.h"
#include "plugin/effect_desc.h"

#include <cstdint>

namespace fx {

// A look that is one full-screen pass over the input: the derived class gives
// the GLSL body (its declarations and `vec4 effect(vec2 uv)`) and overrides hooks.
class PassEffect : public Effect {
public:
    // desc: the look's descriptor, which names the program in log lines and
    // counts the look's own parameters; it outlives the look.
    explicit PassEffect(const EffectDesc& desc) : label_(desc.name), numParams_(desc.numParams) {}
    ~PassEffect() override = default;
    bool initGL() override;
    void releaseGL() override;
    void render(const FrameInfo* frame) override;
    bool wantsAnalysis(const float* values) override;
    void onResume() override;
    void usePassObjects(const PassObjects* objects) override { objects_ = objects; }

    // Hooks for the look.
    virtual bool onInitGL();
    virtual void onReleaseGL();
    virtual void onFrame(const FrameInfo* frame);
    virtual void setUniforms(const FrameInfo* frame, Program* program);

protected:
    const char* body = nullptr; // static text, set by the derived constructor
    Program program;

private:
    const PassObjects* objects_ = nullptr; // the triangle, and the sampler for input and mask
    const char* label_;
    std::int32_t numParams_;
};

} // namespace fx
