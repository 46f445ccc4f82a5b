// The look this library hosts, and its registration at load time.
#include "effects/mosaic/mosaic.h"
#include "effects/mosaic/mosaic_params.h"
#include "plugin/effect_desc.h"
#include "plugin/registration.h"

namespace {

fx::Effect* makeMosaic() {
    return new Mosaic();
}

constexpr fx::EffectDesc kMosaicDesc{
    "Kq7t",
    "Quillo Mosaic",
    "Tile wall: the black/white performer appears in flipping coloured tiles, beat sync "
    "(https://quillo.example)",
    fx::kFlagPersonAnalysis,
    mosaic::kParamDescs.data(),
    static_cast<std::int32_t>(mosaic::kParamDescs.size()),
    &makeMosaic,
};

const bool kRegistered = fx::registerEffect(kMosaicDesc);

} // namespace

const fx::EffectDesc& fx::kEffectDesc = kMosaicDesc;
