#pragma once

#include <cstdint>

namespace fx {

// Exact conversion of an IEEE 754 binary16 bit pattern to float32; NaNs come
// back quiet, with sign and payload kept.
float halfToFloat(std::uint16_t bits);

} // namespace fx
