// Shared vector helpers of the fast kernels, compiled once per target.
// Every helper keeps the plain kernels' arithmetic per output value: one
// float32 multiply, then one float32 add, never fused.

// Complete unrolling of a register block's small loops, so that every index
// into its accumulator arrays is a constant and the arrays live in registers.
// (GCC keeps an array in memory, storing every accumulator on every step,
// when one loop over it stays rolled.)
#ifndef FX_UNROLL
#if defined(__clang__)
#define FX_UNROLL _Pragma("clang loop unroll(full)")
#elif defined(__GNUC__)
#define FX_UNROLL _Pragma("GCC unroll 64")
#else
#define FX_UNROLL
#endif
#endif

#if defined(FX_NN_FAST_VECTORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_VECTORS_INL_H_
#undef FX_NN_FAST_VECTORS_INL_H_
#else
#define FX_NN_FAST_VECTORS_INL_H_
#endif

#include "fx/nn/fast_kernels.h"
#include "fx/nn/model_desc.h"

#include <cstddef>
#include <cstdint>
#include <hwy/highway.h>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using FullTag = hn::ScalableTag<float>;

// Vector registers the register blocks may plan with.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_ARCH_ARM
inline constexpr std::size_t kVectorRegisters = 32;
#else
inline constexpr std::size_t kVectorRegisters = 16;
#endif

// Masked loads that never touch memory outside the mask: AVX2 and AVX-512.
// Elsewhere the lanes left over run in narrower vectors instead.
inline constexpr bool kMaskedTail =
    HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL;

// acc + a * b with the product rounded first, as the plain kernels do.
template <class V> HWY_INLINE V MulThenAdd(V acc, V a, V b) {
    return hn::Add(acc, hn::Mul(a, b));
}

// The fused activation codes, with the plain comparisons so that -0 and NaN
// come out as they do there.
template <class D> HWY_INLINE hn::Vec<D> Activate(D d, std::int32_t code, hn::Vec<D> x) {
    if (code == static_cast<std::int32_t>(Activation::Relu)) {
        return hn::IfThenElse(hn::Gt(x, hn::Zero(d)), x, hn::Zero(d));
    }
    if (code == static_cast<std::int32_t>(Activation::Relu6)) {
        const hn::Vec<D> capped = hn::IfThenElse(hn::Gt(x, hn::Set(d, 6.0f)), hn::Set(d, 6.0f), x);
        return hn::IfThenElse(hn::Lt(x, hn::Zero(d)), hn::Zero(d), capped);
    }
    return x;
}

template <class D> HWY_INLINE hn::Vec<D> HardSwishOf(D d, hn::Vec<D> x) {
    hn::Vec<D> s = hn::Add(x, hn::Set(d, 3.0f));
    s = hn::IfThenElse(hn::Lt(s, hn::Zero(d)), hn::Zero(d), s);
    s = hn::IfThenElse(hn::Gt(s, hn::Set(d, 6.0f)), hn::Set(d, 6.0f), s);
    return hn::Mul(hn::Mul(x, s), hn::Set(d, 0.16666667f));
}

// Covers pixels [0, count) with register blocks of P pixels: block(tag, i)
// computes pixels i .. i + P - 1, P being the tag's value. The last block
// ends at the last pixel and so may compute a few pixels again, with the
// same bits; single pixels would leave the accumulators' latency exposed.
// Runs shorter than P take blocks of P / 2, then single pixels.
template <std::size_t P, class Block>
HWY_INLINE void CoverPixels(std::size_t count, Block&& block) {
    if (count >= P) {
        std::size_t i = 0;
        for (; i + P <= count; i += P) {
            block(std::integral_constant<std::size_t, P>(), i);
        }
        if (i < count) {
            block(std::integral_constant<std::size_t, P>(), count - P);
        }
        return;
    }
    if constexpr (P / 2 > 1) {
        if (count >= P / 2) {
            CoverPixels<P / 2>(count, block);
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        block(std::integral_constant<std::size_t, 1>(), i);
    }
}

// Walks [0, count) in chunks: full vectors, then one of 8 and one of 4 lanes
// where the full width is wider, then single lanes. fn(d, start) gets a tag
// whose vectors fit exactly, so no lane is ever read or written past the end.
template <class Fn> HWY_INLINE void ForEachChunk(std::size_t count, Fn&& fn) {
    const FullTag full;
    const hn::CappedTag<float, 8> d8;
    const hn::CappedTag<float, 4> d4;
    const hn::CappedTag<float, 1> d1;
    std::size_t start = 0;
    for (const std::size_t n = hn::Lanes(full); start + n <= count; start += n) {
        fn(full, start);
    }
    if (hn::Lanes(d8) < hn::Lanes(full) && start + hn::Lanes(d8) <= count) {
        fn(d8, start);
        start += hn::Lanes(d8);
    }
    if (hn::Lanes(d4) < hn::Lanes(d8) && start + hn::Lanes(d4) <= count) {
        fn(d4, start);
        start += hn::Lanes(d4);
    }
    for (; start < count; ++start) {
        fn(d1, start);
    }
}

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif
