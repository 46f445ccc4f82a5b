// Conv2D with output pixels across vector lanes, for convolutions on a few
// input channels (network stems) whose output channel count leaves lanes
// idle when the channels go across them. The input rows are split once into
// planes per input channel and column phase (column modulo the stride), so
// that one tap's inputs for a row of consecutive output pixels are one
// contiguous load; each weight is broadcast. Every output value still adds
// bias, kernel rows, kernel columns and input channels in ascending order,
// each product rounded before its add.

#if defined(FX_NN_FAST_PIXEL_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_PIXEL_LANES_INL_H_
#undef FX_NN_FAST_PIXEL_LANES_INL_H_
#else
#define FX_NN_FAST_PIXEL_LANES_INL_H_
#endif

#include "fx/nn/fast/epilogue-inl.h"
#include "fx/nn/fast/sixteen_lanes-inl.h"
#include "fx/nn/fast/vectors-inl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {

// Limits of the shapes taken: the split rows live on the stack, and one
// register block's results are parked there too.
inline constexpr std::size_t kPixelLaneMaxCin = 4;
inline constexpr std::size_t kPixelLaneMaxStride = 2;
inline constexpr std::size_t kPixelLaneMaxKernel = 7;
inline constexpr std::size_t kPixelLaneMaxCout = 64;
inline constexpr std::size_t kPixelLaneRowFloats = 8192;

struct PixelLaneConv {
    const float* weights; // [kernelH][kernelW][cin][cout]
    const float* bias;
    std::size_t cout;
    std::int32_t activation;
    const KernelEnd* end;
    const float* in; // NHWC, cin channels
    std::int64_t inH, inW, cin;
    std::int64_t kernelH, kernelW, strideH, strideW;
    std::int64_t padTop, padLeft;
};

// One tap of a row: offset of its inputs in the split rows (for the row's
// first pixel) and of its weights.
struct PixelTap {
    std::size_t input;
    std::size_t weight;
};

// Input rows split into planes [cin][strideW][planeWidth], one slot per
// kernel row, reused round robin as the output rows move down.
class SplitRows {
public:
    SplitRows(const PixelLaneConv& c, std::size_t lanes)
        : c_(c), planeWidth_(static_cast<std::size_t>((c.inW + c.strideW - 1) / c.strideW) + lanes),
          slotFloats_(static_cast<std::size_t>(c.cin * c.strideW) * planeWidth_) {
        // The slack past each plane is read only by lanes whose results are
        // dropped; zeros keep them ordinary numbers.
        std::memset(rows_, 0, static_cast<std::size_t>(c.kernelH) * slotFloats_ * sizeof(float));
        std::fill(std::begin(holds_), std::end(holds_), -1);
    }

    static bool fits(const PixelLaneConv& c, std::size_t lanes) {
        const auto width = static_cast<std::size_t>((c.inW + c.strideW - 1) / c.strideW) + lanes;
        return static_cast<std::size_t>(c.kernelH * c.cin * c.strideW) * width <=
               kPixelLaneRowFloats;
    }

    // The slot holding input row iy, split on first use.
    const float* row(std::int64_t iy) {
        const auto slot = static_cast<std::size_t>(iy % c_.kernelH);
        float* dst = rows_ + slot * slotFloats_;
        if (holds_[slot] != iy) {
            holds_[slot] = iy;
            const auto cin = static_cast<std::size_t>(c_.cin);
            const auto strideW = static_cast<std::size_t>(c_.strideW);
            const float* src = c_.in + static_cast<std::size_t>(iy * c_.inW) * cin;
            const auto inW = static_cast<std::size_t>(c_.inW);
            for (std::size_t phase = 0; phase < strideW; ++phase) {
                for (std::size_t ci = 0; ci < cin; ++ci) {
                    float* plane = dst + (ci * strideW + phase) * planeWidth_;
                    const float* from = src + phase * cin + ci;
                    const std::size_t step = strideW * cin;
                    for (std::size_t x = phase, at = 0; x < inW; x += strideW, ++at) {
                        plane[at] = *from;
                        from += step;
                    }
                }
            }
        }
        return dst;
    }

    std::size_t planeWidth() const { return planeWidth_; }

private:
    const PixelLaneConv& c_;
    std::size_t planeWidth_;
    std::size_t slotFloats_;
    std::int64_t holds_[kPixelLaneMaxKernel];
    HWY_ALIGN float rows_[kPixelLaneRowFloats];
};

// G output channels from co for the lanes' pixels: accumulators per channel,
// inputs loaded once per tap, weights broadcast. The results of the first
// `valid` pixels go to dst[pixel * stride + channel].
template <std::size_t G, class D>
HWY_INLINE void PixelLaneChannels(D d, const PixelLaneConv& c, std::size_t co, const float* inputs,
                                  const PixelTap* taps, std::size_t tapCount, float* dst,
                                  std::size_t stride, std::size_t valid) {
    using V = hn::Vec<D>;
    const std::size_t n = hn::Lanes(d);
    V acc[G];
    FX_UNROLL
    for (std::size_t g = 0; g < G; ++g) {
        acc[g] = hn::Set(d, c.bias[co + g]);
    }
    for (std::size_t t = 0; t < tapCount; ++t) {
        const V x = hn::LoadU(d, inputs + taps[t].input);
        const float* w = c.weights + taps[t].weight + co;
        FX_UNROLL
        for (std::size_t g = 0; g < G; ++g) {
            acc[g] = MulThenAdd(acc[g], x, hn::Set(d, w[g]));
        }
    }
    FX_UNROLL
    for (std::size_t g = 0; g < G; ++g) {
        acc[g] = ThenInRegisters(d, *c.end, Activate(d, c.activation, acc[g]));
    }
    if constexpr (kSixteenLaneShuffles) {
        // Channels in sixteens, transposed so that each pixel's are one store.
        FX_UNROLL
        for (std::size_t first = 0; first < G; first += 16) {
            constexpr std::size_t kLast = G - 1;
            const std::size_t count = std::min<std::size_t>(16, G - first);
            V rows[16];
            FX_UNROLL
            for (std::size_t i = 0; i < 16; ++i) {
                rows[i] = acc[std::min(first + i, kLast)];
            }
            Transpose16(rows);
            const auto lanes = hn::FirstN(d, count);
            float* at = dst + co + first;
            FX_UNROLL
            for (std::size_t p = 0; p < 16; ++p) {
                if (p < valid) {
                    if (count == 16) {
                        hn::StoreU(rows[p], d, at + p * stride);
                    } else {
                        hn::BlendedStore(rows[p], lanes, d, at + p * stride);
                    }
                }
            }
        }
    } else {
        HWY_ALIGN float lanes[G * hn::MaxLanes(d)];
        FX_UNROLL
        for (std::size_t g = 0; g < G; ++g) {
            hn::Store(acc[g], d, lanes + g * n);
        }
        for (std::size_t p = 0; p < valid; ++p) {
            FX_UNROLL
            for (std::size_t g = 0; g < G; ++g) {
                dst[p * stride + co + g] = lanes[g * n + p];
            }
        }
    }
}

// Channel groups as wide as the registers allow: G accumulators, the input
// and a broadcast weight.
template <class D>
HWY_INLINE void PixelLaneGroups(D d, const PixelLaneConv& c, const float* inputs,
                                const PixelTap* taps, std::size_t tapCount, float* dst,
                                std::size_t stride, std::size_t valid) {
    constexpr std::size_t kWidest = kVectorRegisters >= 32 ? 24 : 12;
    std::size_t co = 0;
    while (co < c.cout) {
        const std::size_t left = c.cout - co;
        if (left >= kWidest) {
            PixelLaneChannels<kWidest>(d, c, co, inputs, taps, tapCount, dst, stride, valid);
            co += kWidest;
        } else if (left >= 8) {
            PixelLaneChannels<8>(d, c, co, inputs, taps, tapCount, dst, stride, valid);
            co += 8;
        } else if (left >= 4) {
            PixelLaneChannels<4>(d, c, co, inputs, taps, tapCount, dst, stride, valid);
            co += 4;
        } else {
            PixelLaneChannels<1>(d, c, co, inputs, taps, tapCount, dst, stride, valid);
            co += 1;
        }
    }
}

// Whether the pixel-lane form pays for a convolution whose inside columns
// (whole window in the input) number `inside`: few input channels, and
// output channels that would leave lanes idle across them. It needs masked
// loads and at least eight lanes; NEON's four lanes are filled by the stems'
// 16 and 24 output channels anyway, so channels across lanes serve there.
template <class D> HWY_INLINE bool PixelLanesPay(D d, const PixelLaneConv& c, std::int64_t inside) {
    const std::size_t n = hn::Lanes(d);
    return kMaskedTail && n >= 8 && c.cin <= static_cast<std::int64_t>(kPixelLaneMaxCin) &&
           c.strideW <= static_cast<std::int64_t>(kPixelLaneMaxStride) &&
           c.kernelW <= static_cast<std::int64_t>(kPixelLaneMaxKernel) &&
           c.kernelH <= static_cast<std::int64_t>(kPixelLaneMaxKernel) &&
           c.cout <= kPixelLaneMaxCout && c.cout % n != 0 &&
           inside >= static_cast<std::int64_t>(n) && SplitRows::fits(c, n);
}

// Output pixels [first, end) of output row oy, every one with its whole
// window inside the input columns; output pixel ox is flat pixel rowStart + ox.
template <class D>
void PixelLaneRow(D d, const PixelLaneConv& c, SplitRows& rows, std::int64_t oy, std::int64_t first,
                  std::int64_t end, std::size_t rowStart) {
    const std::size_t n = hn::Lanes(d);
    const std::size_t planeWidth = rows.planeWidth();
    const auto cin = static_cast<std::size_t>(c.cin);
    const auto strideW = static_cast<std::size_t>(c.strideW);
    // Taps in the plain kernel's order; rows outside the input are skipped
    // for the whole output row. Input offsets are from the first slot.
    PixelTap taps[kPixelLaneMaxKernel * kPixelLaneMaxKernel * kPixelLaneMaxCin];
    std::size_t tapCount = 0;
    const float* slots = nullptr;
    const float* rowOf[kPixelLaneMaxKernel];
    for (std::int64_t ky = 0; ky < c.kernelH; ++ky) {
        const std::int64_t iy = oy * c.strideH - c.padTop + ky;
        rowOf[ky] = iy < 0 || iy >= c.inH ? nullptr : rows.row(iy);
        if (rowOf[ky] != nullptr && (slots == nullptr || rowOf[ky] < slots)) {
            slots = rowOf[ky];
        }
    }
    if (slots == nullptr) {
        return;
    }
    for (std::int64_t ky = 0; ky < c.kernelH; ++ky) {
        if (rowOf[ky] == nullptr) {
            continue;
        }
        for (std::int64_t kx = 0; kx < c.kernelW; ++kx) {
            // Input column of output pixel `first` for this tap; inside the row.
            const auto ix = static_cast<std::size_t>(first * c.strideW - c.padLeft + kx);
            const std::size_t phase = ix % strideW;
            const std::size_t at = ix / strideW;
            for (std::size_t ci = 0; ci < cin; ++ci) {
                taps[tapCount++] = {static_cast<std::size_t>(rowOf[ky] - slots) +
                                        (ci * strideW + phase) * planeWidth + at,
                                    static_cast<std::size_t>((ky * c.kernelW + kx) * c.cin +
                                                             static_cast<std::int64_t>(ci)) *
                                        c.cout};
            }
        }
    }

    const std::size_t perPixel = (c.cout + n - 1) / n;
    const std::size_t parkedStride = perPixel * n;
    const std::size_t lastLanes = c.cout - (perPixel - 1) * n;
    HWY_ALIGN float parked[hn::MaxLanes(d) * (kPixelLaneMaxCout + hn::MaxLanes(d))];
    const Epilogue& rest = c.end->rest;
    const auto pixels = static_cast<std::size_t>(end - first);
    for (std::size_t i = 0; i < pixels; i += n) {
        const std::size_t valid = std::min(n, pixels - i);
        const std::size_t pixel = rowStart + static_cast<std::size_t>(first) + i;
        if (rest.count == 0) {
            if (rest.store != nullptr) {
                PixelLaneGroups(d, c, slots + i, taps, tapCount, rest.store + pixel * c.cout,
                                c.cout, valid);
            }
            continue;
        }
        PixelLaneGroups(d, c, slots + i, taps, tapCount, parked, parkedStride, valid);
        StoreBlockThrough<true>(d, rest, c.cout,
                                ParkedBlock{parked, valid, perPixel, pixel, 0, lastLanes});
    }
}

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif
