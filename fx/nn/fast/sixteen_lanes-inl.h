// AVX-512's own shuffles, behind names the kernels can use on every target:
// a 16 by 16 transpose of floats, an input block's channels loaded across
// its pixels, and two vectors' lanes interleaved into one row. Highway has
// no portable form that is as cheap. Only AVX-512 defines them; elsewhere
// kSixteenLaneShuffles is false, the kernels take their portable form, and
// the names below are declared but never instantiated.

#if defined(FX_NN_FAST_SIXTEEN_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_SIXTEEN_LANES_INL_H_
#undef FX_NN_FAST_SIXTEEN_LANES_INL_H_
#else
#define FX_NN_FAST_SIXTEEN_LANES_INL_H_
#endif

#include "fx/nn/fast/vectors-inl.h"

#include <cstddef>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
inline constexpr bool kSixteenLaneShuffles = true;

using SixteenLanes = hn::Vec<FullTag>;

// rows[i] lane p becomes rows[p] lane i: element pairs, then pairs of
// pairs, then 128-bit blocks.
HWY_INLINE void Transpose16(SixteenLanes (&rows)[16]) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_ps(rows[2 * i].raw, rows[2 * i + 1].raw);
        t[2 * i + 1] = _mm512_unpackhi_ps(rows[2 * i].raw, rows[2 * i + 1].raw);
    }
    __m512 u[16];
    for (int i = 0; i < 4; ++i) {
        const __m512d a = _mm512_castps_pd(t[4 * i]);
        const __m512d b = _mm512_castps_pd(t[4 * i + 1]);
        const __m512d c = _mm512_castps_pd(t[4 * i + 2]);
        const __m512d e = _mm512_castps_pd(t[4 * i + 3]);
        u[4 * i] = _mm512_castpd_ps(_mm512_unpacklo_pd(a, c));
        u[4 * i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a, c));
        u[4 * i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(b, e));
        u[4 * i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(b, e));
    }
    // u[4i + j], block b: column 4b + j of rows 4i .. 4i + 3.
    for (int j = 0; j < 4; ++j) {
        const __m512 v0 = _mm512_shuffle_f32x4(u[j], u[4 + j], 0x44);
        const __m512 v1 = _mm512_shuffle_f32x4(u[j], u[4 + j], 0xEE);
        const __m512 v2 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], 0x44);
        const __m512 v3 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], 0xEE);
        rows[j].raw = _mm512_shuffle_f32x4(v0, v2, 0x88);
        rows[4 + j].raw = _mm512_shuffle_f32x4(v0, v2, 0xDD);
        rows[8 + j].raw = _mm512_shuffle_f32x4(v1, v3, 0x88);
        rows[12 + j].raw = _mm512_shuffle_f32x4(v1, v3, 0xDD);
    }
}

// A block of 16 pixels with cin channels each, by channel: x[i] lane p holds
// pixel p's channel c0 + i, for `count` channels; the rest are zero.
HWY_INLINE void LoadChannelsAcross(const float* block, std::size_t cin, std::size_t c0,
                                   std::size_t count, SixteenLanes (&x)[16]) {
    const auto lanes = static_cast<__mmask16>(count >= 16 ? 0xFFFFu : (1u << count) - 1u);
    FX_UNROLL
    for (std::size_t p = 0; p < 16; ++p) {
        x[p].raw = _mm512_maskz_loadu_ps(lanes, block + p * cin + c0);
    }
    Transpose16(x);
}

// 32 floats from row: even lane 0, odd lane 0, even lane 1, ...
HWY_INLINE void StoreInterleaved(SixteenLanes even, SixteenLanes odd, float* row) {
    const __m512i low = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i high =
        _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    _mm512_storeu_ps(row, _mm512_permutex2var_ps(even.raw, low, odd.raw));
    _mm512_storeu_ps(row + 16, _mm512_permutex2var_ps(even.raw, high, odd.raw));
}
#else
inline constexpr bool kSixteenLaneShuffles = false;

template <class V> void Transpose16(V (&rows)[16]);
template <class V>
void LoadChannelsAcross(const float* block, std::size_t cin, std::size_t c0, std::size_t count,
                        V (&x)[16]);
template <class V> void StoreInterleaved(V even, V odd, float* row);
#endif

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif // FX_NN_FAST_SIXTEEN_LANES_INL_H_
