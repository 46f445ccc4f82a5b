// DepthwiseConv2D with channels across vector lanes and a register block of
// several output pixels that share each tap's weights. Every output value
// adds its inside taps in the plain kernel's order (kernel rows, then
// columns, ascending), so the bits match the plain kernel.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must name this very
// file; everything up to HWY_AFTER_NAMESPACE is compiled once per instruction set.
#define HWY_TARGET_INCLUDE "fx/nn/fast/depthwise_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/fast/epilogue-inl.h"
#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/geometry.h"
#include "fx/nn/net.h"

#include <algorithm>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

// The inside columns of one kernel row.
struct TapRun {
    std::ptrdiff_t inOffset; // first tap's input pixel, from the pixel's base, in floats
    std::size_t firstTap;    // ky * kW + kx of the first tap
    std::size_t taps;
};

struct DepthwisePlan {
    const float* weights;
    const float* bias;
    std::size_t channels;
    std::int32_t activation;
    KernelEnd end;
    BlockFinish finish;
};

// The activations and epilogue of a block of P pixels at channels c..., by
// the finish fixed for the run where there is one.
template <std::size_t P, BlockFinish F, class D>
HWY_INLINE void FinishBlock(D d, const DepthwisePlan& plan, std::size_t c, const hn::Vec<D>* acc,
                            std::size_t pixel) {
    const std::size_t channels = plan.channels;
    if constexpr (IsResidualAdd(F)) {
        const std::size_t at = pixel * channels + c;
        const EpilogueStep& step = plan.end.rest.steps[0];
        const float* other = step.other + at;
        float* out = step.store + at;
        float* own = StoresBeforeAdd(F) ? plan.end.rest.store + at : nullptr;
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            const hn::Vec<D> value = FinishUnary<F>(d, plan.activation, plan.end, acc[p]);
            if constexpr (StoresBeforeAdd(F)) {
                hn::StoreU(value, d, own + p * channels);
            }
            hn::StoreU(FinishAdd<F>(value, hn::LoadU(d, other + p * channels)), d,
                       out + p * channels);
        }
        return;
    } else if constexpr (F != BlockFinish::AsPlanned) {
        float* out = plan.end.rest.store + pixel * channels + c;
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            hn::StoreU(FinishUnary<F>(d, plan.activation, plan.end, acc[p]), d, out + p * channels);
        }
        return;
    }
    if (plan.end.rest.count == 0) {
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            hn::StoreU(ThenInRegisters(d, plan.end, Activate(d, plan.activation, acc[p])), d,
                       plan.end.rest.store + (pixel + p) * channels + c);
        }
        return;
    }
    if (plan.end.residual) {
        // Local copies of the end and its steps: the vector stores could
        // otherwise alias them, and every pixel would load them again.
        const EpilogueStep* folded = plan.end.rest.steps;
        const EpilogueStep steps[2] = {folded[0], folded[plan.end.rest.count - 1]};
        KernelEnd end = plan.end;
        end.rest.steps = steps;
        const std::int32_t activation = plan.activation;
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p) {
            StoreResidual<false>(d, end.rest, channels, pixel + p, c, hn::Lanes(d),
                                 ThenInRegisters(d, end, Activate(d, activation, acc[p])));
        }
        return;
    }
    HWY_ALIGN float results[P * hn::MaxLanes(d)];
    FX_UNROLL
    for (std::size_t p = 0; p < P; ++p) {
        hn::Store(ThenInRegisters(d, plan.end, Activate(d, plan.activation, acc[p])), d,
                  results + p * hn::Lanes(d));
    }
    StoreBlockThrough<false>(d, plan.end.rest, channels,
                             ParkedBlock{results, P, 1, pixel, c, hn::Lanes(d)});
}

template <std::size_t P, BlockFinish F, class D>
HWY_INLINE void DepthwiseBlock(D d, const DepthwisePlan& plan, std::size_t c, const float* in,
                               std::size_t pixelStride, const TapRun* runs, std::size_t runCount,
                               std::size_t pixel) {
    using V = hn::Vec<D>;
    const std::size_t channels = plan.channels;
    V acc[P];
    const V b = hn::LoadU(d, plan.bias + c);
    FX_UNROLL
    for (std::size_t p = 0; p < P; ++p) {
        acc[p] = b;
    }
    for (std::size_t r = 0; r < runCount; ++r) {
        const float* w = plan.weights + runs[r].firstTap * channels + c;
        const float* x = in + runs[r].inOffset + c;
        for (std::size_t t = 0; t < runs[r].taps; ++t, w += channels, x += channels) {
            const V wv = hn::LoadU(d, w);
            FX_UNROLL
            for (std::size_t p = 0; p < P; ++p) {
                acc[p] = MulThenAdd(acc[p], hn::LoadU(d, x + p * pixelStride), wv);
            }
        }
    }
    FinishBlock<P, F>(d, plan, c, acc, pixel);
}

// Whole windows of a kernel fixed at compile time: K taps per kernel row,
// pixels S columns apart. Each run is one kernel row inside the input.
template <std::size_t K, std::size_t S, std::size_t P, BlockFinish F, class D>
HWY_INLINE void DepthwiseTapsBlock(D d, const DepthwisePlan& plan, std::size_t c, const float* in,
                                   const TapRun* runs, std::size_t runCount, std::size_t pixel) {
    using V = hn::Vec<D>;
    const std::size_t channels = plan.channels;
    V acc[P];
    const V b = hn::LoadU(d, plan.bias + c);
    FX_UNROLL
    for (std::size_t p = 0; p < P; ++p) {
        acc[p] = b;
    }
    for (std::size_t r = 0; r < runCount; ++r) {
        const float* w = plan.weights + runs[r].firstTap * channels + c;
        V wv[K];
        FX_UNROLL
        for (std::size_t kx = 0; kx < K; ++kx) {
            wv[kx] = hn::LoadU(d, w + kx * channels);
        }
        const float* x = in + runs[r].inOffset + c;
        if constexpr (HWY_ARCH_ARM) {
            // Neighbouring pixels share input columns: each column of the
            // row is loaded once and kept for every tap that reads it.
            constexpr std::size_t kColumns = S * (P - 1) + K;
            V column[kColumns];
            const float* at = x;
            FX_UNROLL
            for (std::size_t i = 0; i < kColumns; ++i, at += channels) {
                column[i] = hn::LoadU(d, at);
            }
            FX_UNROLL
            for (std::size_t p = 0; p < P; ++p) {
                FX_UNROLL
                for (std::size_t kx = 0; kx < K; ++kx) {
                    acc[p] = MulThenAdd(acc[p], column[p * S + kx], wv[kx]);
                }
            }
            continue;
        }
        FX_UNROLL
        for (std::size_t p = 0; p < P; ++p, x += S * channels) {
            FX_UNROLL
            for (std::size_t kx = 0; kx < K; ++kx) {
                acc[p] = MulThenAdd(acc[p], hn::LoadU(d, x + kx * channels), wv[kx]);
            }
        }
    }
    FinishBlock<P, F>(d, plan, c, acc, pixel);
}

// One pixel, G vectors of channels side by side: a border pixel alone in
// its block would wait on one sum's latency at every tap.
template <std::size_t G, BlockFinish F, class D>
HWY_INLINE void DepthwiseChannelsBlock(D d, const DepthwisePlan& plan, std::size_t c,
                                       const float* in, const TapRun* runs, std::size_t runCount,
                                       std::size_t pixel) {
    using V = hn::Vec<D>;
    const std::size_t n = hn::Lanes(d);
    const std::size_t channels = plan.channels;
    V acc[G];
    FX_UNROLL
    for (std::size_t g = 0; g < G; ++g) {
        acc[g] = hn::LoadU(d, plan.bias + c + g * n);
    }
    for (std::size_t r = 0; r < runCount; ++r) {
        const float* w = plan.weights + runs[r].firstTap * channels + c;
        const float* x = in + runs[r].inOffset + c;
        for (std::size_t t = 0; t < runs[r].taps; ++t, w += channels, x += channels) {
            FX_UNROLL
            for (std::size_t g = 0; g < G; ++g) {
                acc[g] = MulThenAdd(acc[g], hn::LoadU(d, x + g * n), hn::LoadU(d, w + g * n));
            }
        }
    }
    FX_UNROLL
    for (std::size_t g = 0; g < G; ++g) {
        FinishBlock<1, F>(d, plan, c + g * n, &acc[g], pixel);
    }
}

// Sums and weights must fit the registers together: a five-tap block of 6 pixels already keeps 11
// vectors live before any input is loaded.
constexpr std::size_t kBlockPixels = kVectorRegisters >= 32 ? 8 : 6;

void DepthwiseRun(const DepthwisePlan& plan, const float* in, std::size_t pixelStride,
                  std::size_t pixels, const TapRun* runs, std::size_t runCount,
                  std::size_t firstPixel) {
    WithBlockFinish(plan.finish, [&](auto finish) {
        constexpr BlockFinish kFinish = decltype(finish)::value;
        if (pixels == 1) {
            const FullTag d;
            const std::size_t n = hn::Lanes(d);
            std::size_t c = 0;
            for (; c + 4 * n <= plan.channels; c += 4 * n) {
                DepthwiseChannelsBlock<4, kFinish>(d, plan, c, in, runs, runCount, firstPixel);
            }
            for (; c + 2 * n <= plan.channels; c += 2 * n) {
                DepthwiseChannelsBlock<2, kFinish>(d, plan, c, in, runs, runCount, firstPixel);
            }
            ForEachChunk(plan.channels - c, [&](auto dChunk, std::size_t start) {
                DepthwiseBlock<1, kFinish>(dChunk, plan, c + start, in, pixelStride, runs, runCount,
                                           firstPixel);
            });
            return;
        }
        ForEachChunk(plan.channels, [&](auto d, std::size_t c) {
            CoverPixels<kBlockPixels>(pixels, [&](auto blockTag, std::size_t i) {
                constexpr std::size_t kPixels = decltype(blockTag)::value;
                DepthwiseBlock<kPixels, kFinish>(d, plan, c, in + i * pixelStride, pixelStride,
                                                 runs, runCount, firstPixel + i);
            });
        });
    });
}

// Interior pixels of the common kernels, whole windows: compile-time taps.
// Each block of pixels goes through all channels before the next: the
// block's input columns, all their channels, then stay in the first-level
// cache, where a pass over a row per vector of channels found them evicted.
template <std::size_t K, std::size_t S>
void DepthwiseTapsRun(const DepthwisePlan& plan, const float* in, std::size_t pixels,
                      const TapRun* runs, std::size_t runCount, std::size_t firstPixel) {
    // NEON: the block's accumulators, weights and input columns in 32
    // registers (a 5x5 stride-2 row spans 19 columns for 8 pixels).
    constexpr std::size_t kTapsPixels = HWY_ARCH_ARM && K == 5 && S == 2 ? 6 : kBlockPixels;
    WithBlockFinish(plan.finish, [&](auto finish) {
        constexpr BlockFinish kFinish = decltype(finish)::value;
        CoverPixels<kTapsPixels>(pixels, [&](auto blockTag, std::size_t i) {
            constexpr std::size_t kPixels = decltype(blockTag)::value;
            ForEachChunk(plan.channels, [&](auto d, std::size_t c) {
                DepthwiseTapsBlock<K, S, kPixels, kFinish>(d, plan, c, in + i * S * plan.channels,
                                                           runs, runCount, firstPixel + i);
            });
        });
    });
}

// Whether the kernel has compile-time taps; if so runs them.
bool DepthwiseTapsRunFor(std::int64_t kernel, std::int64_t stride, const DepthwisePlan& plan,
                         const float* in, std::size_t pixels, const TapRun* runs,
                         std::size_t runCount, std::size_t firstPixel) {
    // Kernel and stride arrive as one number each, so the caller must first check that height
    // equals width for both. On false nothing has been written, and the caller has to run the
    // general version.
    if (kernel == 3 && stride == 1) {
        DepthwiseTapsRun<3, 1>(plan, in, pixels, runs, runCount, firstPixel);
    } else if (kernel == 3 && stride == 2) {
        DepthwiseTapsRun<3, 2>(plan, in, pixels, runs, runCount, firstPixel);
    } else if (kernel == 5 && stride == 1) {
        DepthwiseTapsRun<5, 1>(plan, in, pixels, runs, runCount, firstPixel);
    } else if (kernel == 5 && stride == 2) {
        DepthwiseTapsRun<5, 2>(plan, in, pixels, runs, runCount, firstPixel);
    } else {
        return false;
    }
    return true;
}

void DepthwiseImpl(const Op& op, TensorIn in, TensorOut out, const Epilogue* epilogue) {
    const ConvParams params = ConvParams::of(op.record);
    const PlacedWindow win = slidingWindow(params.window, in.shape, out.shape);
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::int64_t channels = out.shape.c;
    const KernelEnd end =
        SplitKernelEnd(epilogue != nullptr ? *epilogue : Epilogue{out.data, nullptr, 0});
    const DepthwisePlan plan{
        op.weights.data(),
        op.bias.data(),
        static_cast<std::size_t>(channels),
        params.window.activation,
        end,
        BlockFinishOf(params.window.activation, end, static_cast<std::size_t>(channels))};

    if (win.kernelH > kMaxFastKernelRows) {
        depthwiseConv2d(op, in, out); // no network has such kernels
        return;
    }
    const PlacedWindow::Columns inside = win.insideColumns(inW, outW);
    const std::int64_t firstInside = inside.first;
    const std::int64_t endInside = inside.end;

    const bool square = win.kernelH == win.kernelW && win.strideH == win.strideW;
    TapRun runs[kMaxFastKernelRows];
    const std::size_t pixelStride = static_cast<std::size_t>(win.strideW * channels);
    for (std::int64_t oy = 0; oy < outH; ++oy) {
        const auto row = static_cast<std::size_t>(oy * outW);
        // Pixel ox's inputs are addressed from in + ox * strideW * channels.
        const auto runsFor = [&](bool wholeWindow, std::int64_t ox) {
            std::size_t count = 0;
            const std::int64_t left = ox * win.strideW - win.padLeft;
            const std::int64_t kx0 = wholeWindow ? 0 : std::max<std::int64_t>(0, -left);
            const std::int64_t kx1 =
                wholeWindow ? win.kernelW : std::min<std::int64_t>(win.kernelW, inW - left);
            for (std::int64_t ky = 0; ky < win.kernelH && kx1 > kx0; ++ky) {
                const std::int64_t iy = oy * win.strideH - win.padTop + ky;
                if (iy < 0 || iy >= inH) {
                    continue;
                }
                runs[count++] = {
                    static_cast<std::ptrdiff_t>((iy * inW - win.padLeft + kx0) * channels),
                    static_cast<std::size_t>(ky * win.kernelW + kx0),
                    static_cast<std::size_t>(kx1 - kx0)};
            }
            return count;
        };
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const float* base = in.data + ox * win.strideW * channels;
            const std::size_t target = row + static_cast<std::size_t>(ox);
            if (ox == firstInside && endInside > firstInside) {
                const std::size_t count = runsFor(true, ox);
                const auto pixels = static_cast<std::size_t>(endInside - firstInside);
                if (!square || !DepthwiseTapsRunFor(win.kernelW, win.strideW, plan, base, pixels,
                                                    runs, count, target)) {
                    DepthwiseRun(plan, base, pixelStride, pixels, runs, count, target);
                }
                ox = endInside - 1;
                continue;
            }
            DepthwiseRun(plan, base, pixelStride, 1, runs, runsFor(false, ox), target);
        }
    }
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
// Tabulates the per-target versions compiled above; HWY_ONCE keeps this part to a single pass, or
// the public function would be defined repeatedly.
HWY_EXPORT(DepthwiseImpl);

void fastDepthwiseConv2d(const Op& op, TensorIn in, TensorOut out, const Epilogue* epilogue) {
    // Picks the version for the best instruction set the running CPU supports.
    HWY_DYNAMIC_DISPATCH(DepthwiseImpl)(op, in, out, epilogue);
}
} // namespace fx
#endif
