#pragma once

#include "plugin/effect_desc.h"

namespace mosaic {

// The tile wall as every host layer describes it.
extern const fx::EffectDesc kMosaicDesc;

} // namespace mosaic
