// AVX2's own shuffles for the kernels that put pixels across the lanes: an
// 8 by 8 transpose of floats, an input block's channels loaded across its
// eight pixels, and two vectors' lanes interleaved into one row; the
// counterpart of sixteen_lanes-inl.h, where gathers would otherwise load one
// channel of eight pixels at a time. Only AVX2 defines them; elsewhere
// kEightLaneShuffles is false and the names below are declared but never
// instantiated.

#if defined(FX_NN_FAST_EIGHT_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_EIGHT_LANES_INL_H_
#undef FX_NN_FAST_EIGHT_LANES_INL_H_
#else
#define FX_NN_FAST_EIGHT_LANES_INL_H_
#endif

#include "fx/nn/fast/vectors-inl.h"

#include <cstddef>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_AVX2
inline constexpr bool kEightLaneShuffles = true;

using EightLanes = hn::Vec<FullTag>;

// rows[i] lane p becomes rows[p] lane i: element pairs, then pairs of pairs,
// then 128-bit halves.
HWY_INLINE void Transpose8(EightLanes (&rows)[8]) {
    __m256 t[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(rows[2 * i].raw, rows[2 * i + 1].raw);
        t[2 * i + 1] = _mm256_unpackhi_ps(rows[2 * i].raw, rows[2 * i + 1].raw);
    }
    // u[4h + j], half b: column 4b + j of rows 4h .. 4h + 3.
    __m256 u[8];
    for (int h = 0; h < 2; ++h) {
        u[4 * h] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0x44);
        u[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0xEE);
        u[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0x44);
        u[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0xEE);
    }
    for (int j = 0; j < 4; ++j) {
        rows[j].raw = _mm256_permute2f128_ps(u[j], u[4 + j], 0x20);
        rows[4 + j].raw = _mm256_permute2f128_ps(u[j], u[4 + j], 0x31);
    }
}

// A block of 8 pixels with cin channels each, by channel: x[i] lane p holds
// pixel p's channel c0 + i, for `count` channels; the rest are zero. The
// masked loads read nothing past the `count` channels.
HWY_INLINE void LoadEightChannelsAcross(const float* block, std::size_t cin, std::size_t c0,
                                        std::size_t count, EightLanes (&x)[8]) {
    if (count == 8) {
        FX_UNROLL
        for (std::size_t p = 0; p < 8; ++p) {
            x[p].raw = _mm256_loadu_ps(block + p * cin + c0);
        }
    } else {
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                                                 _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        FX_UNROLL
        for (std::size_t p = 0; p < 8; ++p) {
            x[p].raw = _mm256_maskload_ps(block + p * cin + c0, lanes);
        }
    }
    Transpose8(x);
}

// 16 floats from row: even lane 0, odd lane 0, even lane 1, ...
HWY_INLINE void StoreInterleavedEight(EightLanes even, EightLanes odd, float* row) {
    const __m256 low = _mm256_unpacklo_ps(even.raw, odd.raw);  // pairs 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(even.raw, odd.raw); // pairs 2, 3 | 6, 7
    _mm256_storeu_ps(row, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(row + 8, _mm256_permute2f128_ps(low, high, 0x31));
}
#else
inline constexpr bool kEightLaneShuffles = false;

template <class V>
void LoadEightChannelsAcross(const float* block, std::size_t cin, std::size_t c0, std::size_t count,
                             V (&x)[8]);
template <class V> void StoreInterleavedEight(V even, V odd, float* row);
#endif

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif // FX_NN_FAST_EIGHT_LANES_INL_H_
