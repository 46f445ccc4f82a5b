#pragma once

#include "fx/effect/pass_effect.h"
#include "plugin/effect_desc.h"

#include <cstdint>

// The tile wall: square tiles that are plain colours or windows onto the
// performer in two tones, flipping at their own pace or on the beat.
class Mosaic : public fx::PassEffect {
public:
    explicit Mosaic(const fx::EffectDesc& desc);
    void onFrame(const fx::FrameInfo* frame) override;
    void setUniforms(const fx::FrameInfo* frame, fx::Program* program) override;

    std::int64_t currentBeat() const { return beatCount_; }

private:
    float lastPhase_ = 0.0f;
    std::int64_t bars_ = 0;
    std::int64_t beatCount_ = 0; // 4 beats to the bar
};

// The look's GLSL as written, reading its parameters by slot name.
extern const char* const kMosaicGlsl;
// The GLSL body the look compiles: the slot names and ranges of
// mosaic_params.h, the constants of mosaic_geometry.h, then kMosaicGlsl
// (mosaic_glsl.cpp).
const char* mosaicShaderBody();

namespace mosaic {

// The tile wall as every host layer describes it.
extern const fx::EffectDesc kMosaicDesc;

} // namespace mosaic
