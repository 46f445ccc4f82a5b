// The look this library hosts, as every host layer describes it.
#include "effects/mosaic/mosaic.h"
#include "effects/mosaic/mosaic_params.h"
#include "plugin/effect_desc.h"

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

} // namespace

const fx::EffectDesc& fx::kEffectDesc = kMosaicDesc;
