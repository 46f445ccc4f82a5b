// Two pixels' last vectors of a convolution's register block in one
// register: when at most 8 output channels are left, an AVX-512 vector holds
// them for an even pixel in lanes 0..7 and for the odd pixel after it in
// lanes 8..15, which saves a quarter to a half of the multiplies and adds.
// Each lane still sums its own pixel and channel in the same order. Only
// AVX-512 has it; elsewhere kCanPairTails is false and PairedTails<..., false>
// holds nothing and does nothing.

#if defined(FX_NN_FAST_PAIRED_TAILS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_PAIRED_TAILS_INL_H_
#undef FX_NN_FAST_PAIRED_TAILS_INL_H_
#else
#define FX_NN_FAST_PAIRED_TAILS_INL_H_
#endif

#include "fx/nn/fast/vectors-inl.h"

#include <cstddef>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {

// P pixels' last vectors in P / 2 registers; Enabled only where
// kCanPairTails holds and the block asks for it.
template <class D, std::size_t P, bool Enabled> struct PairedTails {
    HWY_INLINE void Start(const float*, std::size_t) {}
    HWY_INLINE void LoadWeights(const float*, std::size_t) {}
    HWY_INLINE void Add(std::size_t, hn::Vec<D>) {}
    template <std::size_t K> HWY_INLINE void Finish(hn::Vec<D> (&)[P][K]) {}
};

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
inline constexpr bool kCanPairTails = true;

// Eight floats from p (the first `valid` of them; the rest zero) in both
// halves of a vector.
HWY_INLINE __m512 TwiceEight(const float* p, std::size_t valid) {
    const auto lanes = static_cast<__mmask8>((1u << valid) - 1u);
    return _mm512_castpd_ps(
        _mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_maskz_loadu_ps(lanes, p))));
}

template <class D, std::size_t P> struct PairedTails<D, P, true> {
    static_assert(P % 2 == 0, "pixels pair up");
    using V = hn::Vec<D>;

    // Set by Start: initialisers here would compile without the target's
    // instruction set.
    __m512 pairs[P / 2];
    __m512 weights;
    V even;

    // Every pair starts from the bias of the last vector's channels.
    HWY_INLINE void Start(const float* bias, std::size_t valid) {
        weights = _mm512_setzero_ps();
        even = hn::Zero(D());
        const __m512 b = TwiceEight(bias, valid);
        FX_UNROLL
        for (std::size_t q = 0; q < P / 2; ++q) {
            pairs[q] = b;
        }
    }
    // The last vector's weights of the next tap, for both halves.
    HWY_INLINE void LoadWeights(const float* w, std::size_t valid) {
        weights = TwiceEight(w, valid);
    }
    // Pixel p's input value, broadcast: the even pixel waits for the odd one.
    HWY_INLINE void Add(std::size_t p, V v) {
        if (p % 2 == 0) {
            even = v;
        } else {
            const __m512 both = _mm512_insertf32x8(even.raw, _mm512_castps512_ps256(v.raw), 1);
            pairs[p / 2] = _mm512_add_ps(pairs[p / 2], _mm512_mul_ps(both, weights));
        }
    }
    // Each pixel's own last vector again: the odd pixel's half moves down.
    template <std::size_t K> HWY_INLINE void Finish(V (&acc)[P][K]) {
        FX_UNROLL
        for (std::size_t q = 0; q < P / 2; ++q) {
            acc[2 * q][K - 1] = V{pairs[q]};
            acc[2 * q + 1][K - 1] = V{_mm512_shuffle_f32x4(pairs[q], pairs[q], 0xEE)};
        }
    }
};
#else
inline constexpr bool kCanPairTails = false;
#endif

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif // FX_NN_FAST_PAIRED_TAILS_INL_H_
