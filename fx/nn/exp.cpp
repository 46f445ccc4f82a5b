// The scalar twin of the vectorised exp in fast/exp-inl.h: the same double
// operations in the same order (no contraction, see quillo_strict_fp), so
// both give the same value and hand the same arguments to std::exp.
#include "fx/nn/exp.h"

#include "fx/nn/exp_bits.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fx {
namespace {

using namespace exp_bits;

// The series in the vectors' Estrin order.
double seriesOf(double r) {
    const auto term = [&](int c) { return kSeries[c] + kSeries[c + 1] * r; };
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double low = term(0) + r2 * term(2);
    const double middle = term(4) + r2 * term(6);
    return (low + r4 * middle) + r8 * term(8);
}

} // namespace

float kernelExp(float x) {
    const double xd = x;
    if (xd < kLowestVanishing) {
        return 0.0f;
    }
    if (xd > kLowestOverflowing) {
        return std::numeric_limits<float>::infinity();
    }
    // Subnormal results and NaN.
    if (!(std::fabs(xd - kRangeCentre) <= kRangeHalf)) {
        return std::exp(x);
    }
    // x = k ln2 + r with integer k and |r| <= ln(2)/2.
    const double shifted = xd * kInvLn2 + kRoundingShifter;
    const double k = shifted - kRoundingShifter;
    const double r = (xd - k * kLn2High) - k * kLn2Low;
    const double twoToK = std::bit_cast<double>(std::bit_cast<std::uint64_t>(shifted) << 52);
    const double y = seriesOf(r) * twoToK;
    const std::int64_t offset =
        (std::bit_cast<std::int64_t>(y) - (kMidpoint - kWindow)) & kDroppedMask;
    if (offset < 2 * kWindow) {
        return std::exp(x);
    }
    return static_cast<float>(y);
}

} // namespace fx
