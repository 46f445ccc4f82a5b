// The tile wall: its beat counter, its uniforms and its descriptor.
#include "effects/mosaic/mosaic.h"

#include "effects/mosaic/mosaic_params.h"

#include "fx/gl/gl.h"
#include "plugin/frame_info.h"

#include <cmath>

Mosaic::Mosaic(const fx::EffectDesc& desc) : PassEffect(desc) {
    body = mosaicShaderBody();
}

void Mosaic::onFrame(const fx::FrameInfo* frame) {
    if (frame->beats >= 0.0) {
        // The host's time gives the beat: the same frame time, the same tiles,
        // however the render got there.
        beatCount_ = static_cast<std::int64_t>(std::floor(frame->beats));
        return;
    }
    const float phase = frame->barPhase;
    // A drop of more than half a bar is a wrap into the next bar; smaller
    // backward steps are a host re-syncing within the bar.
    if (lastPhase_ - 0.5f > phase) {
        ++bars_;
    }
    lastPhase_ = phase;
    beatCount_ = bars_ * 4 + static_cast<std::int64_t>(phase * 4.0f);
}

void Mosaic::setUniforms(const fx::FrameInfo* frame, fx::Program* shaderProgram) {
    shaderProgram->set("uBeatCount", static_cast<float>(beatCount_ % 100000));
    shaderProgram->set("uSeed", frame->seed);
}

namespace mosaic {
namespace {

fx::Effect* makeMosaic();

} // namespace

constexpr fx::EffectDesc kMosaicDesc{
    "Kq7t",
    "Quillo Mosaic",
    "Tile wall: the black/white performer appears in flipping coloured tiles, beat sync "
    "(https://quillo.example)",
    fx::kFlagPersonAnalysis,
    kParamDescs.data(),
    static_cast<std::int32_t>(kParamDescs.size()),
    &makeMosaic,
};

namespace {

fx::Effect* makeMosaic() {
    return new Mosaic(kMosaicDesc);
}

} // namespace
} // namespace mosaic
