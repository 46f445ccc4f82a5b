// The FFGL module's registration of the look it hosts, at load time.
#include "plugin/effect_desc.h"
#include "plugin/registration.h"

namespace {

// kEffectDesc is bound at compile time, so it is there before this runs.
const bool kRegistered = fx::registerEffect(fx::kEffectDesc);

} // namespace
