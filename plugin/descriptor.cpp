// The FFGL module's one look, registered at load time.
#include "effects/mosaic/mosaic.h"
#include "plugin/effect_desc.h"
#include "plugin/registration.h"

// Bound at compile time, so it is there before the registration below runs.
const fx::EffectDesc& fx::kEffectDesc = mosaic::kMosaicDesc;

namespace {

const bool kRegistered = fx::registerEffect(fx::kEffectDesc);

} // namespace
