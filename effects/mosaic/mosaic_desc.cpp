// The look this library hosts, as every host layer describes it.
#include "effects/mosaic/mosaic_desc.h"

#include "effects/mosaic/mosaic.h"
#include "effects/mosaic/mosaic_params.h"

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
