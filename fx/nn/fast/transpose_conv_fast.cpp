// TransposeConv whose kernel equals its stride with no padding (the
// segmentation networks' 2x2 up-sampling output): each output pixel then
// receives exactly one dot product, bias + sum over input channels from 0.
// Lanes hold neighbouring input pixels, so every lane keeps the plain
// kernel's sequential order over input channels. Other geometries run the
// plain kernel.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fx/nn/fast/transpose_conv_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/fast/eight_lanes-inl.h"
#include "fx/nn/fast/sixteen_lanes-inl.h"
#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/geometry.h"
#include "fx/nn/net.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

// Dot products kept in registers at once: output channels times taps.
constexpr std::size_t kMaxDots = 8;

// Where a block's dot products come from and go: dot k = co * taps + tap
// has its weights at filters[k] and lands at landing[k] from the output
// pixel of the block's first input pixel; lane i lands laneStep further.
// Blocks compute 1, 2, 4 or 8 dot products; the ones past `count` repeat
// the last real one and are not stored.
struct TileDots {
    const float* const* filters;
    const std::size_t* landing;
    const float* biases;
    std::size_t count;
    std::size_t cin;
    std::size_t laneStep;
    std::size_t rowFloats; // one output row: kernel rows land this far apart
    bool pairedColumns;    // one output channel, two kernel columns
};

// Dots dot products of one block of Lanes(d) input pixels, channels in
// ascending order from zero, then bias + dot as the plain kernel adds them.
template <std::size_t Dots, class D, class VI>
HWY_INLINE void TileBlock(D d, const TileDots& t, const float* block, VI lanePixels, float* base) {
    using V = hn::Vec<D>;
    const std::size_t n = hn::Lanes(d);
    V acc[Dots];
    FX_UNROLL
    for (std::size_t k = 0; k < Dots; ++k) {
        acc[k] = hn::Zero(d);
    }
    if constexpr (kSixteenLaneShuffles) {
        // Sixteen channels at a time across the block's pixels, instead of a
        // gather per channel.
        (void)lanePixels;
        for (std::size_t c0 = 0; c0 < t.cin; c0 += 16) {
            const std::size_t count = std::min<std::size_t>(16, t.cin - c0);
            V x[16];
            LoadChannelsAcross(block, t.cin, c0, count, x);
            for (std::size_t i = 0; i < count; ++i) {
                FX_UNROLL
                for (std::size_t k = 0; k < Dots; ++k) {
                    acc[k] = MulThenAdd(acc[k], x[i], hn::Set(d, t.filters[k][c0 + i]));
                }
            }
        }
    } else if constexpr (kEightLaneShuffles) {
        (void)lanePixels;
        for (std::size_t c0 = 0; c0 < t.cin; c0 += 8) {
            const std::size_t count = std::min<std::size_t>(8, t.cin - c0);
            V x[8];
            LoadEightChannelsAcross(block, t.cin, c0, count, x);
            for (std::size_t i = 0; i < count; ++i) {
                FX_UNROLL
                for (std::size_t k = 0; k < Dots; ++k) {
                    acc[k] = MulThenAdd(acc[k], x[i], hn::Set(d, t.filters[k][c0 + i]));
                }
            }
        }
    } else {
        for (std::size_t ci = 0; ci < t.cin; ++ci) {
            const V v = hn::GatherIndex(d, block + ci, lanePixels);
            FX_UNROLL
            for (std::size_t k = 0; k < Dots; ++k) {
                acc[k] = MulThenAdd(acc[k], v, hn::Set(d, t.filters[k][ci]));
            }
        }
    }
    FX_UNROLL
    for (std::size_t k = 0; k < Dots; ++k) {
        acc[k] = hn::Add(hn::Set(d, t.biases[k]), acc[k]);
    }
    if constexpr ((kSixteenLaneShuffles || kEightLaneShuffles) && Dots % 2 == 0) {
        // Two kernel columns of one channel: their outputs alternate along
        // the row, so each kernel row is two whole stores.
        if (t.pairedColumns && t.count == Dots) {
            FX_UNROLL
            for (std::size_t k = 0; k < Dots; k += 2) {
                if constexpr (kSixteenLaneShuffles) {
                    StoreInterleaved(acc[k], acc[k + 1], base + (k / 2) * t.rowFloats);
                } else {
                    StoreInterleavedEight(acc[k], acc[k + 1], base + (k / 2) * t.rowFloats);
                }
            }
            return;
        }
    }
    HWY_ALIGN float lanes[Dots * hn::MaxLanes(d)];
    FX_UNROLL
    for (std::size_t k = 0; k < Dots; ++k) {
        hn::Store(acc[k], d, lanes + k * n);
    }
    for (std::size_t k = 0; k < t.count; ++k) {
        float* target = base + t.landing[k];
        for (std::size_t i = 0; i < n; ++i) {
            target[i * t.laneStep] = lanes[k * n + i];
        }
    }
}

void TransposeConvImpl(const Op& op, TensorIn in, TensorOut out) {
    const WindowParams win = ConvParams::of(op.record).window;
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t cout = static_cast<std::size_t>(out.shape.c);
    const std::size_t dots = static_cast<std::size_t>(win.kernelH * win.kernelW) * cout;
    const bool tiles = win.kernelH == win.strideH && win.kernelW == win.strideW &&
                       out.shape.h == inH * win.strideH && outW == inW * win.strideW;
    if (!tiles || dots == 0 || dots > kMaxDots) {
        transposeConv(op, in, out);
        return;
    }

    const FullTag d;
    const hn::RebindToSigned<FullTag> di;
    const std::size_t n = hn::Lanes(d);
    // Lane i reads input pixel i of the block: channel stride cin apart.
    const auto lanePixels = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<std::int32_t>(cin)));
    const std::size_t taps = static_cast<std::size_t>(win.kernelH * win.kernelW);
    const std::size_t filterStride = taps * cin;

    // Dot k = co * taps + tap: its weights, and where it lands relative to the
    // output pixel (iy * sH, ix * sW).
    const float* filters[kMaxDots];
    std::size_t landing[kMaxDots];
    float biases[kMaxDots];
    for (std::size_t k = 0; k < dots; ++k) {
        const std::size_t co = k / taps;
        const std::size_t ky = (k % taps) / static_cast<std::size_t>(win.kernelW);
        const std::size_t kx = (k % taps) % static_cast<std::size_t>(win.kernelW);
        filters[k] = op.weights.data() + co * filterStride + (k % taps) * cin;
        landing[k] = (ky * static_cast<std::size_t>(outW) + kx) * cout + co;
        biases[k] = op.bias[co];
    }
    for (std::size_t k = dots; k < kMaxDots; ++k) {
        filters[k] = filters[dots - 1];
        landing[k] = landing[dots - 1];
        biases[k] = biases[dots - 1];
    }
    const std::size_t laneStep = static_cast<std::size_t>(win.strideW) * cout;
    const TileDots tile{filters,
                        landing,
                        biases,
                        dots,
                        cin,
                        laneStep,
                        static_cast<std::size_t>(outW) * cout,
                        cout == 1 && win.kernelW == 2};
    const auto pixelBase = [&](std::int64_t iy, std::int64_t ix) {
        return out.data +
               static_cast<std::size_t>(iy * win.strideH * outW + ix * win.strideW) * cout;
    };

    for (std::int64_t iy = 0; iy < inH; ++iy) {
        const float* rowIn = in.data + static_cast<std::size_t>(iy * inW) * cin;
        std::int64_t ix = 0;
        for (; ix + static_cast<std::int64_t>(n) <= inW; ix += static_cast<std::int64_t>(n)) {
            const float* block = rowIn + static_cast<std::size_t>(ix) * cin;
            float* base = pixelBase(iy, ix);
            if (dots == 1) {
                TileBlock<1>(d, tile, block, lanePixels, base);
            } else if (dots == 2) {
                TileBlock<2>(d, tile, block, lanePixels, base);
            } else if (dots <= 4) {
                TileBlock<4>(d, tile, block, lanePixels, base);
            } else {
                TileBlock<kMaxDots>(d, tile, block, lanePixels, base);
            }
        }
        for (; ix < inW; ++ix) {
            const float* pixel = rowIn + static_cast<std::size_t>(ix) * cin;
            for (std::size_t k = 0; k < dots; ++k) {
                float dot = 0.0f;
                for (std::size_t ci = 0; ci < cin; ++ci) {
                    dot = dot + pixel[ci] * filters[k][ci];
                }
                pixelBase(iy, ix)[landing[k]] = biases[k] + dot;
            }
        }
    }
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
HWY_EXPORT(TransposeConvImpl);

void fastTransposeConv(const Op& op, TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(TransposeConvImpl)(op, in, out);
}
} // namespace fx
#endif
