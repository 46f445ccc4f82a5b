// Conv2D with output channels across vector lanes and a register block of
// several output pixels. Each output value still starts from its bias and
// adds kernel rows, kernel columns and input channels in ascending order,
// so the result is bit for bit that of the plain kernel.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fx/nn/fast/conv2d_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/fast/epilogue-inl.h"
#include "fx/nn/fast/paired_tails-inl.h"
#include "fx/nn/fast/pixel_lanes-inl.h"
#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/geometry.h"
#include "fx/nn/net.h"

#include <hwy/highway.h>
#include <optional>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

// A run of taps that is contiguous in both the input and the weights: the
// inside kernel columns of one kernel row, all input channels each.
struct Segment {
    std::ptrdiff_t inOffset; // from the pixel's base, in floats
    std::size_t weightRow;   // first [C_in] row of the weights
    std::size_t length;      // inputs (columns times C_in)
};

struct ConvPlan {
    const float* weights;
    const float* bias;
    std::size_t cout;
    std::int32_t activation;
    KernelEnd end;
};

// On NEON a register block goes inline into the loop over blocks, which
// then loads the plan and sets up its pointers once per run rather than
// once per block.
#ifndef FX_NEON_INLINE
#if HWY_ARCH_ARM
#define FX_NEON_INLINE __attribute__((always_inline))
#else
#define FX_NEON_INLINE
#endif
#endif

// NEON multiplies a vector by one lane of another: the inputs of four
// channels come in one load. Full vectors only (the tails narrower than a
// vector take one input at a time).
template <class D, bool Masked>
inline constexpr bool kQuadInputs =
    HWY_ARCH_ARM && !Masked && std::is_same_v<D, FullTag> && hn::MaxLanes(D()) == 4;

// One input channel of a quad: lane L of each pixel's inputs times the
// channel's K weight vectors at w.
template <int L, std::size_t P, std::size_t K, class D>
HWY_INLINE void QuadStep(D d, hn::Vec<D> (&acc)[P][K], const hn::Vec<D> (&x)[P], const float* w,
                         std::size_t n) {
    hn::Vec<D> wv[K];
    FX_UNROLL
    for (std::size_t k = 0; k < K; ++k) {
        wv[k] = hn::LoadU(d, w + k * n);
    }
    FX_UNROLL
    for (std::size_t p = 0; p < P; ++p) {
        const hn::Vec<D> v = hn::Broadcast<L>(x[p]);
        FX_UNROLL
        for (std::size_t k = 0; k < K; ++k) {
            acc[p][k] = MulThenAdd(acc[p][k], v, wv[k]);
        }
    }
}

// P output pixels times K vectors of output channels held in registers.
// Pixel p's inputs start at in + p * pixelStride; it is output pixel pixel + p.
// With Masked, the last vector holds only the `valid` channels left; its
// other lanes are never loaded from or stored to memory. With PairTails too
// (at most 8 valid channels, an even P), two pixels share one register for
// that last vector while the sums run (see paired_tails-inl.h).
template <std::size_t P, std::size_t K, bool Masked, bool PairTails, BlockFinish F, class D>
HWY_INLINE void ConvBlock(D d, const ConvPlan& plan, std::size_t co, std::size_t valid,
                          const float* in, std::size_t pixelStride, const Segment* segments,
                          std::size_t segmentCount, std::size_t pixel) {
    using V = hn::Vec<D>;
    const std::size_t n = hn::Lanes(d);
    const std::size_t cout = plan.cout;
    constexpr bool kPaired = kCanPairTails && PairTails && Masked && P % 2 == 0;
    // Vectors summed one per pixel; with kPaired the last one goes in pairs.
    constexpr std::size_t kOwn = kPaired ? K - 1 : K;
    const auto lastLanes = hn::FirstN(d, valid);
    const auto load = [&](std::size_t k, const float* p) {
        return Masked && k == K - 1 ? hn::MaskedLoad(lastLanes, d, p) : hn::LoadU(d, p);
    };
    V acc[P][K];
    FX_UNROLL
    for (std::size_t k = 0; k < kOwn; ++k) {
        const V b = load(k, plan.bias + co + k * n);
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            acc[p][k] = b;
        }
    }
    PairedTails<D, P, kPaired> tails;
    tails.Start(plan.bias + co + (K - 1) * n, valid);
    // Pixels in threes from one base pointer each: base + {0, 1, 2} strides
    // are addressing modes, so a dozen pixels need four pointers rather than
    // twelve, which would not fit the general registers.
    constexpr std::size_t kBases = (P + 2) / 3;
    for (std::size_t s = 0; s < segmentCount; ++s) {
        const float* w = plan.weights + segments[s].weightRow * cout + co;
        const float* base[kBases];
        FX_UNROLL
        for (std::size_t q = 0; q < kBases; ++q) {
            base[q] = in + segments[s].inOffset + 3 * q * pixelStride;
        }
        std::size_t j = 0;
        if constexpr (kQuadInputs<D, Masked>) {
            // Four input channels of each pixel in one load, each lane then
            // multiplied by element: a quarter of the input loads.
            for (; j + 4 <= segments[s].length; j += 4) {
                V x[P];
                FX_UNROLL
                for (std::size_t p = 0; p < P; ++p) {
                    x[p] = hn::LoadU(d, base[p / 3] + j + (p % 3) * pixelStride);
                }
                QuadStep<0, P, K>(d, acc, x, w, n);
                QuadStep<1, P, K>(d, acc, x, w + cout, n);
                QuadStep<2, P, K>(d, acc, x, w + 2 * cout, n);
                QuadStep<3, P, K>(d, acc, x, w + 3 * cout, n);
                w += 4 * cout;
            }
        }
        for (; j < segments[s].length; ++j, w += cout) {
            V wv[K];
            FX_UNROLL
            for (std::size_t k = 0; k < kOwn; ++k) {
                wv[k] = load(k, w + k * n);
            }
            tails.LoadWeights(w + (K - 1) * n, valid);
            FX_UNROLL
            for (std::size_t p = 0; p < P; ++p) {
                const V v = hn::Set(d, base[p / 3][j + (p % 3) * pixelStride]);
                FX_UNROLL
                for (std::size_t k = 0; k < kOwn; ++k) {
                    acc[p][k] = MulThenAdd(acc[p][k], v, wv[k]);
                }
                tails.Add(p, v);
            }
        }
    }
    tails.Finish(acc);
    if constexpr (IsResidualAdd(F)) {
        const EpilogueStep& step = plan.end.rest.steps[0];
        const float* other = step.other + pixel * cout + co;
        float* out = step.store + pixel * cout + co;
        float* own = StoresBeforeAdd(F) ? plan.end.rest.store + pixel * cout + co : nullptr;
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            FX_UNROLL
            for (std::size_t k = 0; k < K; ++k) {
                const V value = FinishUnary<F>(d, plan.activation, plan.end, acc[p][k]);
                const V result = FinishAdd<F>(value, load(k, other + p * cout + k * n));
                if (Masked && k == K - 1) {
                    if constexpr (StoresBeforeAdd(F)) {
                        hn::BlendedStore(value, lastLanes, d, own + p * cout + k * n);
                    }
                    hn::BlendedStore(result, lastLanes, d, out + p * cout + k * n);
                } else {
                    if constexpr (StoresBeforeAdd(F)) {
                        hn::StoreU(value, d, own + p * cout + k * n);
                    }
                    hn::StoreU(result, d, out + p * cout + k * n);
                }
            }
        }
        return;
    }
    if (F != BlockFinish::AsPlanned || plan.end.rest.count == 0) {
        float* out = plan.end.rest.store + pixel * cout + co;
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            FX_UNROLL
            for (std::size_t k = 0; k < K; ++k) {
                const V result = FinishUnary<F>(d, plan.activation, plan.end, acc[p][k]);
                if (Masked && k == K - 1) {
                    hn::BlendedStore(result, lastLanes, d, out + p * cout + k * n);
                } else {
                    hn::StoreU(result, d, out + p * cout + k * n);
                }
            }
        }
        return;
    }
    // Wider blocks keep parking: their per-vector residual code measured
    // slower than the step-by-step loops.
    if constexpr (K == 1) {
        if (plan.end.residual) {
            FX_UNROLL
            for (std::size_t p = 0; p < P; ++p) {
                StoreResidual<Masked>(
                    d, plan.end.rest, cout, pixel + p, co, valid,
                    ThenInRegisters(d, plan.end, Activate(d, plan.activation, acc[p][0])));
            }
            return;
        }
    }
    HWY_ALIGN float results[P * K * hn::MaxLanes(d)];
    FX_UNROLL
    for (std::size_t p = 0; p < P; ++p) {
        FX_UNROLL
        for (std::size_t k = 0; k < K; ++k) {
            hn::Store(ThenInRegisters(d, plan.end, Activate(d, plan.activation, acc[p][k])), d,
                      results + (p * K + k) * n);
        }
    }
    StoreBlockThrough<Masked>(d, plan.end.rest, cout, ParkedBlock{results, P, K, pixel, co, valid});
}

// All pixels of a run share the segments; pixel i reads from
// in + i * pixelStride and is output pixel firstPixel + i.
template <std::size_t P, std::size_t K, bool Masked = false, bool PairTails = false,
          BlockFinish F = BlockFinish::AsPlanned, class D>
HWY_INLINE void ConvPixels(D d, const ConvPlan& plan, std::size_t co, std::size_t valid,
                           const float* in, std::size_t pixelStride, std::size_t pixels,
                           const Segment* segments, std::size_t segmentCount,
                           std::size_t firstPixel) {
    CoverPixels<P>(pixels, [&](auto blockTag, std::size_t i) FX_NEON_INLINE {
        constexpr std::size_t kPixels = decltype(blockTag)::value;
        ConvBlock<kPixels, K, Masked, PairTails, F>(d, plan, co, valid, in + i * pixelStride,
                                                    pixelStride, segments, segmentCount,
                                                    firstPixel + i);
    });
}

// Register blocks sized to the target: accumulators, weight vectors and one
// broadcast input must fit. NEON: P * K accumulators and P quads of inputs,
// with GCC also the 4 * K weights of a quad's channels, which it loads all
// at once: 6 x 2 blocks fit. Clang loads each channel's weights when it
// uses them and keeps 4 x 4 blocks in registers.
#if defined(__clang__)
inline constexpr bool kQuadWeightsAllLive = false;
#else
inline constexpr bool kQuadWeightsAllLive = true;
#endif
constexpr std::size_t kMaxGroup = HWY_ARCH_ARM && kQuadWeightsAllLive ? 2
                                  : kVectorRegisters >= 32            ? 4
                                                                      : 3;
constexpr std::size_t pixelsFor(std::size_t group) {
    if (HWY_ARCH_ARM) {
        return group == 1 ? 12 : group == 2 ? 6 : group == 3 ? 5 : 4;
    }
    if (kVectorRegisters >= 32) {
        return group == 1 ? 12 : group == 2 ? 8 : group == 3 ? 6 : 5;
    }
    return group == 1 ? 12 : group == 2 ? 6 : 4;
}

template <std::size_t K, bool Masked, bool PairTails = false>
void ConvGroup(const ConvPlan& plan, std::size_t co, std::size_t valid, const float* in,
               std::size_t pixelStride, std::size_t pixels, const Segment* segments,
               std::size_t segmentCount, std::size_t firstPixel) {
    // Paired tails free registers: four vectors then fit six pixels, an even count.
    constexpr std::size_t kPixels = PairTails && K == 4 ? 6 : pixelsFor(K);
    WithBlockFinish(BlockFinishOf(plan.activation, plan.end, plan.cout), [&](auto finish) {
        ConvPixels<kPixels, K, Masked, PairTails, decltype(finish)::value>(
            FullTag(), plan, co, valid, in, pixelStride, pixels, segments, segmentCount,
            firstPixel);
    });
}

void ConvRun(const ConvPlan& plan, const float* in, std::size_t pixelStride, std::size_t pixels,
             const Segment* segments, std::size_t segmentCount, std::size_t firstPixel) {
    const FullTag d;
    const std::size_t n = hn::Lanes(d);
    const std::size_t vectors = kMaskedTail ? (plan.cout + n - 1) / n : plan.cout / n;
    std::size_t co = 0;
    for (std::size_t v = 0; v < vectors;) {
        const std::size_t group = std::min(kMaxGroup, vectors - v);
        const bool masked = co + group * n > plan.cout;
        const std::size_t valid = masked ? plan.cout - (co + (group - 1) * n) : n;
        const auto run = [&](auto groupTag) {
            constexpr std::size_t k = decltype(groupTag)::value;
            if constexpr (kMaskedTail) {
                if (masked && kCanPairTails && valid <= 8) {
                    ConvGroup<k, true, true>(plan, co, valid, in, pixelStride, pixels, segments,
                                             segmentCount, firstPixel);
                    return;
                }
                if (masked) {
                    ConvGroup<k, true>(plan, co, valid, in, pixelStride, pixels, segments,
                                       segmentCount, firstPixel);
                    return;
                }
            }
            ConvGroup<k, false>(plan, co, n, in, pixelStride, pixels, segments, segmentCount,
                                firstPixel);
        };
        switch (group) {
        case 1:
            run(std::integral_constant<std::size_t, 1>());
            break;
        case 2:
            run(std::integral_constant<std::size_t, 2>());
            break;
        case 3:
            if constexpr (kMaxGroup >= 3) {
                run(std::integral_constant<std::size_t, 3>());
            }
            break;
        default:
            run(std::integral_constant<std::size_t, kMaxGroup>());
            break;
        }
        v += group;
        co += group * n;
    }
    if (kMaskedTail) {
        return;
    }
    // The remaining channels, narrower than one full vector.
    ForEachChunk(plan.cout - co, [&](auto dTail, std::size_t start) {
        ConvPixels<pixelsFor(1), 1>(dTail, plan, co + start, hn::Lanes(dTail), in, pixelStride,
                                    pixels, segments, segmentCount, firstPixel);
    });
}

// 1x1 stride 1 between tensors of one size: all pixels are one run.
void Pointwise(const ConvPlan& plan, TensorIn in, TensorOut out) {
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t pixels =
        static_cast<std::size_t>(out.shape.h) * static_cast<std::size_t>(out.shape.w);
    const Segment whole{0, 0, cin};
    ConvRun(plan, in.data, cin, pixels, &whole, 1, 0);
}

void Conv2dImpl(const Op& op, TensorIn in, TensorOut out, const Epilogue* epilogue) {
    const ConvParams params = ConvParams::of(op.record);
    const ConvPlan plan{
        op.weights.data(), op.bias.data(), static_cast<std::size_t>(out.shape.c),
        params.window.activation,
        SplitKernelEnd(epilogue != nullptr ? *epilogue : Epilogue{out.data, nullptr, 0})};
    const PlacedWindow win = slidingWindow(params.window, in.shape, out.shape);
    if (win.isPointwise(in.shape, out.shape)) {
        Pointwise(plan, in, out);
        return;
    }

    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::int64_t cin = in.shape.c;
    // Columns whose whole window lies inside the input share one segment list.
    const PlacedWindow::Columns inside = win.insideColumns(inW, outW);
    const std::int64_t firstInside = inside.first;
    const std::int64_t endInside = inside.end;

    Segment segments[kMaxFastKernelRows];
    if (win.kernelH > kMaxFastKernelRows) {
        conv2d(op, in, out); // no network has such kernels
        return;
    }
    const PixelLaneConv pixelLanes{plan.weights, plan.bias,   plan.cout,   plan.activation,
                                   &plan.end,    in.data,     inH,         inW,
                                   cin,          win.kernelH, win.kernelW, win.strideH,
                                   win.strideW,  win.padTop,  win.padLeft};
    const bool byPixelLanes = PixelLanesPay(FullTag(), pixelLanes, endInside - firstInside);
    std::optional<SplitRows> split;
    if (byPixelLanes) {
        split.emplace(pixelLanes, hn::Lanes(FullTag()));
    }
    for (std::int64_t oy = 0; oy < outH; ++oy) {
        const auto row = static_cast<std::size_t>(oy * outW);
        // One pixel's segments; pixel ox's inputs start at ox * strideW * cin.
        const auto segmentsFor = [&](bool wholeWindow, std::int64_t ox) {
            std::size_t count = 0;
            for (std::int64_t ky = 0; ky < win.kernelH; ++ky) {
                const std::int64_t iy = oy * win.strideH - win.padTop + ky;
                if (iy < 0 || iy >= inH) {
                    continue;
                }
                const std::int64_t left = ox * win.strideW - win.padLeft;
                const std::int64_t kx0 = wholeWindow ? 0 : std::max<std::int64_t>(0, -left);
                const std::int64_t kx1 =
                    wholeWindow ? win.kernelW : std::min<std::int64_t>(win.kernelW, inW - left);
                if (kx1 <= kx0) {
                    continue;
                }
                segments[count++] = {
                    static_cast<std::ptrdiff_t>((iy * inW - win.padLeft + kx0) * cin),
                    static_cast<std::size_t>((ky * win.kernelW + kx0) * cin),
                    static_cast<std::size_t>((kx1 - kx0) * cin)};
            }
            return count;
        };
        const std::size_t pixelStride = static_cast<std::size_t>(win.strideW * cin);
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            if (ox == firstInside && endInside > firstInside && byPixelLanes) {
                if constexpr (kMaskedTail) {
                    PixelLaneRow(FullTag(), pixelLanes, *split, oy, firstInside, endInside, row);
                }
                ox = endInside - 1;
                continue;
            }
            if (ox == firstInside && endInside > firstInside) {
                const std::size_t count = segmentsFor(true, ox);
                ConvRun(plan, in.data + ox * win.strideW * cin, pixelStride,
                        static_cast<std::size_t>(endInside - firstInside), segments, count,
                        row + static_cast<std::size_t>(ox));
                ox = endInside - 1;
                continue;
            }
            const std::size_t count = segmentsFor(false, ox);
            ConvRun(plan, in.data + ox * win.strideW * cin, pixelStride, 1, segments, count,
                    row + static_cast<std::size_t>(ox));
        }
    }
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
HWY_EXPORT(Conv2dImpl);

void fastConv2d(const Op& op, TensorIn in, TensorOut out, const Epilogue* epilogue) {
    HWY_DYNAMIC_DISPATCH(Conv2dImpl)(op, in, out, epilogue);
}
} // namespace fx
#endif
