#include "fx/nn/half.h"

#include <bit>

namespace fx {

float halfToFloat(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;

    if (exponent == 0) {
        // Zero and subnormals: m * 2^-24, exact in float32.
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        const std::uint32_t nanBits = mantissa != 0 ? (0x400000u | (mantissa << 13)) : 0u;
        return std::bit_cast<float>(sign | 0x7F800000u | nanBits);
    }
    // Normal: re-bias the exponent from 15 to 127 and widen the mantissa.
    return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

} // namespace fx
