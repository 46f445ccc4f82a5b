// exp of float32 values, several at a time, with the bits of fx::kernelExp
// (fx/nn/exp.h), the plain kernels' exp. Compiled once per target.
//
// The exponential is computed in double precision, to within 2^-36 of exact,
// and rounded to float wherever the double lies more than 2^-7 ULP away from
// a float rounding midpoint. The few values within that window (1 in 64),
// those between -105 and -87 or 88 and 89 (subnormal or overflowing results)
// and NaN are handed to the scalar call, the platform's std::exp. kernelExp
// decides the same way in scalar code, so plain and fast kernels agree bit
// for bit whatever the platform's exp. Where the platform's expf keeps its
// unrounded result closer to exact than the window (glibc: 1.7 * 2^-34;
// MinGW-w64's x87 code), both also round as it does, giving std::exp's bits:
// tests/nn/fast_exp_test.cpp compares every float of the range.

#if defined(FX_NN_FAST_EXP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_EXP_INL_H_
#undef FX_NN_FAST_EXP_INL_H_
#else
#define FX_NN_FAST_EXP_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <hwy/highway.h>
#include <limits>

#include "fx/nn/exp_bits.h"

// Complete unrolling of the side-by-side steps (see FX_UNROLL in vectors-inl.h).
#ifndef FX_EXP_UNROLL
#if defined(__clang__)
#define FX_EXP_UNROLL _Pragma("clang loop unroll(full)")
#elif defined(__GNUC__)
#define FX_EXP_UNROLL _Pragma("GCC unroll 8")
#else
#define FX_EXP_UNROLL
#endif
#endif

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace exp_detail {
namespace hn = hwy::HWY_NAMESPACE;

using namespace ::fx::exp_bits;

// Whether narrowing a double beyond the float range gives +inf, as IEEE
// conversions do; Highway's portable targets saturate instead.
inline constexpr bool kNarrowingOverflowsToInfinity =
    HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128;

// The series in Estrin's order: a short dependency chain lets the vectors
// of neighbouring elements overlap.
template <class D> HWY_INLINE hn::Vec<D> SeriesOf(D d, hn::Vec<D> r) {
    const auto term = [&](std::size_t c) {
        return hn::Add(hn::Set(d, kSeries[c]), hn::Mul(hn::Set(d, kSeries[c + 1]), r));
    };
    const hn::Vec<D> r2 = hn::Mul(r, r);
    const hn::Vec<D> r4 = hn::Mul(r2, r2);
    const hn::Vec<D> r8 = hn::Mul(r4, r4);
    const hn::Vec<D> low = hn::Add(term(0), hn::Mul(r2, term(2)));
    const hn::Vec<D> middle = hn::Add(term(4), hn::Mul(r2, term(6)));
    return hn::Add(hn::Add(low, hn::Mul(r4, middle)), hn::Mul(r8, term(8)));
}

} // namespace exp_detail

// Vectors of doubles computed side by side, one step of the computation
// for all of them before the next: each vector's dependency chain is some
// sixty cycles long, and written one after another the chains would fill
// the processor's queues with operations still waiting for their inputs.
inline constexpr std::size_t kSideBySide = 8;

// exp of U vectors of floats from x, stored to out; their vouched-for lanes
// as mask bits at vouchedBits, kMaskBytes per vector.
template <std::size_t U, std::size_t kMaskBytes, class DD>
HWY_INLINE void ExpVectors(DD dd, const float* x, float* out, std::uint8_t* vouchedBits) {
    namespace hn = hwy::HWY_NAMESPACE;
    using namespace exp_detail;
    const hn::Rebind<float, DD> df;
    const hn::RebindToSigned<DD> di;
    const hn::RebindToUnsigned<DD> du;
    using VD = hn::Vec<DD>;
    const std::size_t lanes = hn::Lanes(dd);
    VD xd[U], shifted[U], r[U], y[U];
    FX_EXP_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        xd[u] = hn::PromoteTo(dd, hn::LoadU(df, x + u * lanes));
    }
    FX_EXP_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        const VD xc = hn::Min(hn::Max(xd[u], hn::Set(dd, kClampLow)), hn::Set(dd, kClampHigh));
        // x = k ln2 + r with integer k and |r| <= ln(2)/2.
        shifted[u] = hn::Add(hn::Mul(xc, hn::Set(dd, kInvLn2)), hn::Set(dd, kRoundingShifter));
        const VD k = hn::Sub(shifted[u], hn::Set(dd, kRoundingShifter));
        r[u] = hn::Sub(hn::Sub(xc, hn::Mul(k, hn::Set(dd, kLn2High))),
                       hn::Mul(k, hn::Set(dd, kLn2Low)));
    }
    FX_EXP_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        const VD twoToK = hn::BitCast(dd, hn::ShiftLeft<52>(hn::BitCast(du, shifted[u])));
        y[u] = hn::Mul(SeriesOf(dd, r[u]), twoToK);
    }
    FX_EXP_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        hn::StoreU(hn::DemoteTo(df, y[u]), df, out + u * lanes);
        // The dropped bits within the window around their midpoint.
        const auto offset =
            hn::And(hn::Sub(hn::BitCast(di, y[u]), hn::Set(di, kMidpoint - kWindow)),
                    hn::Set(di, kDroppedMask));
        const auto nearMidpoint = hn::RebindMask(dd, hn::Lt(offset, hn::Set(di, 2 * kWindow)));
        // -87 <= x <= 88: normal float results. False for NaN.
        const auto inRange =
            hn::Le(hn::Abs(hn::Sub(xd[u], hn::Set(dd, kRangeCentre))), hn::Set(dd, kRangeHalf));
        // Results of 0 and +inf. False for NaN.
        const auto saturated = kNarrowingOverflowsToInfinity
                                   ? hn::Or(hn::Lt(xd[u], hn::Set(dd, kLowestVanishing)),
                                            hn::Gt(xd[u], hn::Set(dd, kLowestOverflowing)))
                                   : hn::Lt(xd[u], hn::Set(dd, kLowestVanishing));
        hn::StoreMaskBits(dd, hn::Or(hn::AndNot(nearMidpoint, inRange), saturated),
                          vouchedBits + u * kMaskBytes);
    }
}

// out[i] = exp(x[i]) for i < n, as std::exp(float) gives it; values the
// vectors cannot vouch for go through scalarExp(float), which must return
// std::exp of its argument.
template <class ScalarExp>
HWY_INLINE void ExpFloats(const float* x, float* out, std::size_t n, ScalarExp&& scalarExp) {
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::ScalableTag<double> dd;
    const std::size_t lanes = hn::Lanes(dd);
    constexpr std::size_t kMaskBytes = (hn::MaxLanes(dd) + 7) / 8;
    // The vectors first, noting the lanes they vouch for; the scalar calls
    // after, so that no branch interrupts the vectors' dependency chains.
    constexpr std::size_t kChunk = 256;
    std::uint8_t vouchedBits[kChunk * kMaskBytes];
    // The mask byte of a vector whose lanes all came out of the vectors.
    const unsigned allVouched = lanes >= 8 ? 0xFFu : (1u << lanes) - 1u;
    for (std::size_t start = 0; start < n; start += kChunk) {
        const std::size_t count = std::min(kChunk, n - start);
        std::size_t i = 0;
        std::size_t vectors = 0;
        for (; i + kSideBySide * lanes <= count; i += kSideBySide * lanes) {
            ExpVectors<kSideBySide, kMaskBytes>(dd, x + start + i, out + start + i,
                                                vouchedBits + vectors * kMaskBytes);
            vectors += kSideBySide;
        }
        for (; i + lanes <= count; i += lanes, ++vectors) {
            ExpVectors<1, kMaskBytes>(dd, x + start + i, out + start + i,
                                      vouchedBits + vectors * kMaskBytes);
        }
        for (std::size_t v = 0; v < vectors; ++v) {
            const std::uint8_t* bits = vouchedBits + v * kMaskBytes;
            if (kMaskBytes == 1 && bits[0] == allVouched) {
                continue;
            }
            for (std::size_t l = 0; l < lanes; ++l) {
                if (((bits[l / 8] >> (l % 8)) & 1) == 0) {
                    out[start + v * lanes + l] = scalarExp(x[start + v * lanes + l]);
                }
            }
        }
        for (; i < count; ++i) {
            out[start + i] = scalarExp(x[start + i]);
        }
    }
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // Code compiled for SSE after this runs many times slower while the
    // upper halves of the vector registers hold data, and the compiler does
    // not clear them on every way out of the loops above.
    _mm256_zeroupper();
#endif
}

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif
