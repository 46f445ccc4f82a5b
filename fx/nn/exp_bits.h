#pragma once
// The constants of the runtime's exp (fx/nn/exp.cpp and the vectorised
// fx/nn/fast/exp-inl.h), which compute the same double-precision value the
// same way, so that the plain and fast kernels agree on every platform.

#include <cstdint>

namespace fx::exp_bits {

inline constexpr double kInvLn2 = 1.4426950408889634;
// ln 2 split so that k * kLn2High is exact for |k| < 2^20.
inline constexpr double kLn2High = 0x1.62e42fee00000p-1;
inline constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
// 1.5 * 2^52 + 1023: adding it rounds x / ln 2 to the nearest integer k and
// leaves k + 1023 in the low mantissa bits, ready to become an exponent.
inline constexpr double kRoundingShifter = 6755399441056767.0;
// 1/n! for n = 0..9: the series of exp on |r| <= ln(2)/2 to within 2^-37.
inline constexpr double kSeries[] = {1.0,       1.0,       1.0 / 2,    1.0 / 6,     1.0 / 24,
                                     1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880};
// Bits a double carries beyond a float's 23, the midpoint of two floats in
// those bits, and the doubtful window around it (2^-7 float ULP).
inline constexpr std::int64_t kDroppedMask = (std::int64_t{1} << 29) - 1;
inline constexpr std::int64_t kMidpoint = std::int64_t{1} << 28;
inline constexpr std::int64_t kWindow = std::int64_t{1} << 22;
// Below -105 every float's exp rounds to 0, above 89 it overflows to +inf,
// whatever the library. The arguments are clamped into the double range
// that still gives those results once narrowed to float.
inline constexpr double kLowestVanishing = -105.0;
inline constexpr double kLowestOverflowing = 89.0;
inline constexpr double kClampLow = -110.0;
inline constexpr double kClampHigh = 100.0;
// -87 <= x <= 88, where exp(x) is a normal float: |x - kRangeCentre| <= kRangeHalf.
inline constexpr double kRangeCentre = 0.5;
inline constexpr double kRangeHalf = 87.5;

} // namespace fx::exp_bits
