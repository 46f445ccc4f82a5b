#pragma once

#include "plugin/effect_desc.h"

namespace fx {

// Hands the host layer the registration record built from a look's
// descriptor; the instances the host makes then are shells of that look.
// Called from a static initialiser while the library loads; desc is static.
bool registerEffect(const EffectDesc& desc);

} // namespace fx
