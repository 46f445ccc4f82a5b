#pragma once

#include "fx/effect/param_desc.h"

#include <cstddef>

namespace fx {

// The text a host shows for a parameter at value, into out (always
// terminated): a slider with a shown range in that range's units, anything
// else the value itself with two decimals.
void formatParamDisplay(const ParamDesc& desc, float value, char* out, std::size_t size);

} // namespace fx
