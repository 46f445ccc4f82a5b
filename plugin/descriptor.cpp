// The look this library hosts, and its registration at load time.
#include "effects/mosaic/mosaic.h"
#include "plugin/effect_desc.h"
#include "plugin/registration.h"

namespace {

constexpr fx::ParamDesc kMosaicParams[] = {
    {"Tile Size", fx::ParamKind::Standard, 0.45f, "Look", nullptr, "40|240|%.0f px"},
    {"Show", fx::ParamKind::Standard, 0.85f, "Look", nullptr, "0|100|%.0f %%"},
    {"White Tiles", fx::ParamKind::Standard, 0.25f, "Look", nullptr, "0|100|%.0f %%"},
    {"Flip Speed", fx::ParamKind::Standard, 0.40f, "Look", nullptr, "0|8|%.1f /s"},
    {"Beat Flip", fx::ParamKind::Boolean, 0.0f, "Look", nullptr, nullptr},
    {"Threshold", fx::ParamKind::Standard, 0.45f, "Look", nullptr, "0|100|%.0f"},
    {"Negative", fx::ParamKind::Boolean, 1.0f, "Look", nullptr, nullptr},
    {"Tile Color", fx::ParamKind::Option, 0.0f, "Look", "Red|Blue|Black|Yellow|Green", nullptr},
    {"Grid Lines", fx::ParamKind::Standard, 0.5f, "Look", nullptr, "0|8|%.1f px"},
    {"Scanlines", fx::ParamKind::Standard, 0.55f, "Look", nullptr, "0|100|%.0f %%"},
};

fx::Effect* makeMosaic() {
    return new Mosaic();
}

constexpr fx::EffectDesc kMosaicDesc{
    "Kq7t",
    "Quillo Mosaic",
    "Tile wall: the black/white performer appears in flipping coloured tiles, beat sync "
    "(https://quillo.example)",
    fx::kFlagPersonAnalysis,
    kMosaicParams,
    static_cast<std::int32_t>(sizeof kMosaicParams / sizeof kMosaicParams[0]),
    &makeMosaic,
};

const bool kRegistered = fx::registerEffect(kMosaicDesc);

} // namespace

const fx::EffectDesc& fx::kEffectDesc = kMosaicDesc;
