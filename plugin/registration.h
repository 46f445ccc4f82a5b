#pragma once

#include "plugin/effect_desc.h"

namespace fx {

// Hands the host layer the registration record built from a look's
// descriptor. Called from a static initialiser while the library loads.
bool registerEffect(const EffectDesc& desc);

} // namespace fx
