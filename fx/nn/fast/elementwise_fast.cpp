// Activations, element-wise arithmetic, pooling and bilinear resizing across
// vector lanes. Lanes are independent elements or channels; each one is
// computed with exactly the plain kernel's operations in its order.

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target header includes the file named here once for each target being built,
// with a different HWY_NAMESPACE every time. The path must therefore keep naming this very file,
// or the per-target copies of the kernels below would come from somewhere else.
#define HWY_TARGET_INCLUDE "fx/nn/fast/elementwise_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/exp.h"
#include "fx/nn/fast/epilogue-inl.h"
#include "fx/nn/fast/exp-inl.h"
#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/geometry.h"
#include "fx/nn/resize_sources.h"

#include <algorithm>
#include <hwy/highway.h>

// Everything from here to HWY_AFTER_NAMESPACE is compiled with the current target's instruction
// set enabled, which the inlined Highway calls need.
HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

// out[i] = fn(d, in[i]) over the whole tensor.
template <class Fn> HWY_INLINE void MapElements(TensorIn in, TensorOut out, Fn fn) {
    // The count comes from out, so in must hold at least as many elements. The callback takes its
    // width from the tag d and must not assume a full vector.
    ForEachChunk(elementCount(out.shape), [&](auto d, std::size_t i) {
        hn::StoreU(fn(d, hn::LoadU(d, in.data + i)), d, out.data + i);
    });
}

void HardSwishImpl(TensorIn in, TensorOut out) {
    // HardSwishOf, like Activate in the two kernels below, is also what UnaryOf calls for a folded
    // step, so an activation gives the same values alone or inside another kernel's epilogue.
    MapElements(in, out, [](auto d, auto x) { return HardSwishOf(d, x); });
}

void ReluImpl(TensorIn in, TensorOut out) {
    MapElements(in, out, [](auto d, auto x) {
        return Activate(d, static_cast<std::int32_t>(Activation::Relu), x);
    });
}

void Relu6Impl(TensorIn in, TensorOut out) {
    MapElements(in, out, [](auto d, auto x) {
        return Activate(d, static_cast<std::int32_t>(Activation::Relu6), x);
    });
}

// Whether a residual rest (one Add or Mul on a tensor of the kernel's
// layout, perhaps one activation) can run in one pass of whole vectors.
inline bool ResidualInOnePass(const KernelEnd& end, std::size_t channels) {
    // The residual flag is tested first because it guarantees that steps[0] exists. Equal channel
    // counts let one offset serve both the result and the other operand, and whole vectors mean no
    // tail: with 8 lanes, 24 channels qualify and 20 do not.
    return end.residual && end.rest.steps[0].otherChannels == channels &&
           channels % hn::Lanes(FullTag()) == 0;
}

// Each vector goes through the whole rest before the next is computed: store the kernel's result,
// combine it, activate, store, then the optional unary step and its store. Kind and ValueFirst are
// constants, so only the null tests on the stores and the unary choice remain at run time.
template <EpilogueStep::Kind Kind, bool ValueFirst, class Value>
HWY_INLINE void ResidualPassOf(const KernelEnd& end, std::size_t pixels, std::size_t channels,
                               Value&& value) {
    const FullTag d;
    const std::size_t n = hn::Lanes(d);
    // Locals, which the stores below cannot alias.
    const EpilogueStep step = end.rest.steps[0];
    float* const restStore = end.rest.store;
    const bool hasUnary = end.rest.count == 2;
    // Without a second step this holds Kind merely as a filler; hasUnary keeps it from being used.
    const EpilogueStep::Kind unary = hasUnary ? end.rest.steps[1].kind : Kind;
    float* const unaryStore = hasUnary ? end.rest.steps[1].store : nullptr;
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t c = 0; c < channels; c += n) {
            // Flat offset shared by every tensor in the pass: with 16 channels and 8 lanes, pixel
            // 2 at channel 8 gives 2 * 16 + 8 = 40.
            const std::size_t at = p * channels + c;
            // The inputs at this offset are read before anything is stored there.
            auto x = value(d, p, c);
            if (restStore != nullptr) {
                hn::StoreU(x, d, restStore + at);
            }
            const auto other = hn::LoadU(d, step.other + at);
            // Operand order does not change an ordinary sum or product, but when both operands are
            // NaN it can decide which payload survives, so the planned order is kept.
            const auto first = ValueFirst ? x : other;
            const auto second = ValueFirst ? other : x;
            x = Activate(d, step.activation,
                         Kind == EpilogueStep::Kind::Add ? hn::Add(first, second)
                                                         : hn::Mul(first, second));
            // The combined value goes to memory before the unary step replaces x, since this store
            // receives the result without that activation.
            if (step.store != nullptr) {
                hn::StoreU(x, d, step.store + at);
            }
            if (hasUnary) {
                x = UnaryOf(d, unary, x);
                if (unaryStore != nullptr) {
                    hn::StoreU(x, d, unaryStore + at);
                }
            }
        }
    }
}

// value(d, p, c) through a rest for which ResidualInOnePass holds, pixel by
// pixel: the step's kind and operand order fixed for the whole pass rather
// than looked up for each vector.
template <class Value>
HWY_INLINE void ResidualPass(const KernelEnd& end, std::size_t pixels, std::size_t channels,
                             Value&& value) {
    using Kind = EpilogueStep::Kind;
    const EpilogueStep& step = end.rest.steps[0];
    // A residual rest begins with a binary step, so a kind other than Add can only be Mul here.
    if (step.kind == Kind::Add) {
        if (step.valueFirst) {
            ResidualPassOf<Kind::Add, true>(end, pixels, channels, value);
        } else {
            ResidualPassOf<Kind::Add, false>(end, pixels, channels, value);
        }
    } else if (step.valueFirst) {
        ResidualPassOf<Kind::Mul, true>(end, pixels, channels, value);
    } else {
        ResidualPassOf<Kind::Mul, false>(end, pixels, channels, value);
    }
}

// A full operand with one of a value per channel (a squeeze-and-excitation
// scale), channels in whole vectors of U: the per-channel vectors stay in
// registers while the pass goes down the pixels, and the finish is fixed
// for the whole pass.
template <BlockFinish F, std::size_t U, bool FullFirst, class Fn>
HWY_INLINE void PerChannelPassOf(const float* full, const float* perChannel, std::size_t pixels,
                                 std::size_t channels, std::int32_t activation,
                                 const KernelEnd& end, Fn fn) {
    const FullTag d;
    const std::size_t n = hn::Lanes(d);
    // Locals, which the stores below cannot alias.
    float* const out = IsResidualAdd(F) ? end.rest.steps[0].store : end.rest.store;
    // A residual finish writes three different things: own receives the kernel's result before the
    // add, other supplies the addend, and out receives the sum. Without an add, out is the rest's
    // store and the other two stay null and unused.
    const float* const other = IsResidualAdd(F) ? end.rest.steps[0].other : nullptr;
    float* const own = StoresBeforeAdd(F) ? end.rest.store : nullptr;
    // Channels are the outer loop, so channels must be a multiple of U * n or the last round would
    // run past the pixel. With 48 channels, 8 lanes and U = 2, c takes 0, 16 and 32.
    for (std::size_t c = 0; c < channels; c += U * n) {
        hn::Vec<FullTag> shared[U];
        FX_UNROLL
        for (std::size_t u = 0; u < U; ++u) {
            shared[u] = hn::LoadU(d, perChannel + c + u * n);
        }
        // Walks down one column of channels: with 48 channels, 3 pixels and c = 16, at takes 16,
        // 64 and 112, then stops at the bound of 144.
        for (std::size_t at = c; at < pixels * channels; at += channels) {
            FX_UNROLL
            for (std::size_t u = 0; u < U; ++u) {
                const auto x = hn::LoadU(d, full + at + u * n);
                // The full operand may have been a or b. FullFirst restores the caller's order, so
                // fn still sees a's vector first.
                auto v = FullFirst ? fn(x, shared[u]) : fn(shared[u], x);
                v = FinishUnary<F>(d, activation, end, v);
                if constexpr (StoresBeforeAdd(F)) {
                    // The finishes that store before adding have no unary part, so v is still the
                    // bare result of fn at this point.
                    hn::StoreU(v, d, own + at + u * n);
                }
                if constexpr (IsResidualAdd(F)) {
                    v = FinishAdd<F>(v, hn::LoadU(d, other + at + u * n));
                }
                hn::StoreU(v, d, out + at + u * n);
            }
        }
    }
}

// PerChannelPassOf where the finish is one it knows and the channels come in
// whole vectors; answers whether it ran.
template <class Fn>
HWY_INLINE bool PerChannelPass(TensorIn a, TensorIn b, bool fullA, std::size_t pixels,
                               std::size_t channels, std::int32_t activation, const KernelEnd& end,
                               Fn fn) {
    const std::size_t n = hn::Lanes(FullTag());
    const BlockFinish finish = BlockFinishOf(activation, end, channels);
    // The refusal comes before anything is written, so the caller can go on to another path with
    // the inputs and outputs untouched.
    if (channels % n != 0 || finish == BlockFinish::AsPlanned) {
        return false;
    }
    // Turns the run-time finish into a template argument once, outside the loops. The lambda is
    // instantiated for AsPlanned too, which is why its body is guarded at compile time although
    // that value has already been turned away.
    WithBlockFinish(finish, [&](auto finishTag) {
        constexpr BlockFinish kFinish = decltype(finishTag)::value;
        if constexpr (kFinish != BlockFinish::AsPlanned) {
            const auto run = [&](auto vectorsTag) {
                constexpr std::size_t kVectors = decltype(vectorsTag)::value;
                // The pointers are swapped so that the full tensor comes first in both calls; the
                // boolean argument records which side it was on.
                if (fullA) {
                    PerChannelPassOf<kFinish, kVectors, true>(a.data, b.data, pixels, channels,
                                                              activation, end, fn);
                } else {
                    PerChannelPassOf<kFinish, kVectors, false>(b.data, a.data, pixels, channels,
                                                               activation, end, fn);
                }
            };
            // Two vectors at a time where they fit: paired loads and stores.
            if (channels % (2 * n) == 0) {
                run(std::integral_constant<std::size_t, 2>());
            } else {
                run(std::integral_constant<std::size_t, 1>());
            }
        }
    });
    return true;
}

// Either operand is full-size or broadcast per channel (read at i mod C).
template <class Fn>
HWY_INLINE void Combine(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
                        const Epilogue* epilogue, Fn fn) {
    const std::size_t count = elementCount(out.shape);
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);
    // Fullness is judged by element count, not by shape. With a single pixel, a per-channel
    // operand has as many elements as the output and counts as full, which reads the same values
    // because p is only ever 0.
    const bool fullA = elementCount(a.shape) == count;
    const bool fullB = elementCount(b.shape) == count;
    const std::int32_t activation = ElementwiseParams::of(record).activation;
    // With no broadcast and no epilogue the layout does not matter, so the tensors are treated as
    // flat arrays.
    if (fullA && fullB && epilogue == nullptr) {
        ForEachChunk(count, [&](auto d, std::size_t i) {
            const auto v = fn(hn::LoadU(d, a.data + i), hn::LoadU(d, b.data + i));
            hn::StoreU(Activate(d, activation, v), d, out.data + i);
        });
        return;
    }
    // A missing epilogue becomes one that only stores to out.data, so the paths below need a
    // single form. When an epilogue is given, results go only where its stores point, and out
    // contributes just its shape.
    const KernelEnd end =
        SplitKernelEnd(epilogue != nullptr ? *epilogue : Epilogue{out.data, nullptr, 0});
    // A stride of zero makes every pixel read the same C values again, which is how a per-channel
    // operand is broadcast. Both strides may be zero, and the general paths below handle that.
    const std::size_t strideA = fullA ? channels : 0;
    const std::size_t strideB = fullB ? channels : 0;
    // The channel count must be non-zero here. An output of 96 elements with 16 channels gives 6
    // pixels.
    const std::size_t pixels = count / channels;
    // Applies only when exactly one operand is broadcast; a false answer falls through to the
    // slower paths.
    if (fullA != fullB && PerChannelPass(a, b, fullA, pixels, channels, activation, end, fn)) {
        return;
    }
    if (ResidualInOnePass(end, channels)) {
        ResidualPass(end, pixels, channels, [&](auto d, std::size_t p, std::size_t c) {
            const auto v =
                fn(hn::LoadU(d, a.data + p * strideA + c), hn::LoadU(d, b.data + p * strideB + c));
            // The op's own activation comes first, then the folded activation that SplitKernelEnd
            // took off the front of the epilogue; the rest is left to ResidualPass.
            return ThenInRegisters(d, end, Activate(d, activation, v));
        });
        return;
    }
    // Groups of pixels go through the epilogue together, as a kernel's
    // register block does.
    constexpr std::size_t kGroup = 8;
    for (std::size_t first = 0; first < pixels; first += kGroup) {
        // The last group may be short: 19 pixels are handled as 8, 8 and 3.
        const std::size_t group = std::min(kGroup, pixels - first);
        ForEachChunk(channels, [&](auto d, std::size_t c) {
            const std::size_t n = hn::Lanes(d);
            const auto value = [&](std::size_t p) {
                const auto v = fn(hn::LoadU(d, a.data + p * strideA + c),
                                  hn::LoadU(d, b.data + p * strideB + c));
                return ThenInRegisters(d, end, Activate(d, activation, v));
            };
            // Nothing is left but the store, so each vector goes straight to its place without
            // being parked.
            if (end.rest.count == 0) {
                for (std::size_t p = first; p < first + group; ++p) {
                    hn::StoreU(value(p), d, end.rest.store + p * channels + c);
                }
                return;
            }
            // Reached by residual rests that the one-pass path refused: channels that do not fill
            // whole vectors, or an other operand padded from a different channel count. Partial is
            // false because the tag d already has the chunk's width, so all n lanes are valid.
            if (end.residual) {
                for (std::size_t p = first; p < first + group; ++p) {
                    StoreResidual<false>(d, end.rest, channels, p, c, n, value(p));
                }
                return;
            }
            // Sized by the compile-time upper bound on lanes but filled at a spacing of n, the
            // actual lane count, because EachParked steps through the block by Lanes(d).
            HWY_ALIGN float results[kGroup * hn::MaxLanes(d)];
            for (std::size_t p = 0; p < group; ++p) {
                hn::Store(value(first + p), d, results + p * n);
            }
            // One vector per pixel, starting at output pixel first and channel c. With first = 8,
            // parked vector 2 belongs to pixel 10, at offset 10 * channels + c.
            StoreBlockThrough<false>(d, end.rest, channels,
                                     ParkedBlock{results, group, 1, first, c, n});
        });
    }
}

void AddImpl(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue) {
    Combine(record, a, b, out, epilogue, [](auto x, auto y) { return hn::Add(x, y); });
}

void MulImpl(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue) {
    Combine(record, a, b, out, epilogue, [](auto x, auto y) { return hn::Mul(x, y); });
}

// U vectors of channel sums from channel c on, side by side: each sum is a
// chain of dependent adds that alone would wait on the adder's latency.
template <std::size_t U>
HWY_INLINE void ChannelSums(const float* in, std::size_t pixels, std::size_t channels,
                            std::size_t c, float* out) {
    const FullTag d;
    const std::size_t n = hn::Lanes(d);
    hn::Vec<FullTag> sums[U];
    FX_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        sums[u] = hn::Zero(d);
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        FX_UNROLL
        for (std::size_t u = 0; u < U; ++u) {
            // The unrolling runs across channels, not pixels, so each channel still adds its
            // pixels in ascending order and rounds exactly as a single running sum would.
            sums[u] = hn::Add(sums[u], hn::LoadU(d, in + p * channels + c + u * n));
        }
    }
    FX_UNROLL
    for (std::size_t u = 0; u < U; ++u) {
        // Writes plain sums; the caller divides them later.
        hn::StoreU(sums[u], d, out + c + u * n);
    }
}

// Channel sums over the pixels in memory order, then one division each.
void GlobalAvgPoolImpl(TensorIn in, TensorOut out) {
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);
    const std::size_t pixels =
        static_cast<std::size_t>(in.shape.h) * static_cast<std::size_t>(in.shape.w);
    const std::size_t n = hn::Lanes(FullTag());
    std::size_t whole = 0; // channels summed in whole vectors
    // With 8 lanes and 60 channels, this loop takes 32, the pair below takes 16 more, and the last
    // 12 go through ForEachChunk.
    for (; whole + 4 * n <= channels; whole += 4 * n) {
        ChannelSums<4>(in.data, pixels, channels, whole, out.data);
    }
    // Fewer than 4 * n channels remain, so one round of two vectors at most is enough.
    if (whole + 2 * n <= channels) {
        ChannelSums<2>(in.data, pixels, channels, whole, out.data);
        whole += 2 * n;
    }
    // The channel offset is already in this pointer, so the loads below add only chunk, while the
    // store into out needs the full index c.
    const float* rest = in.data + whole;
    ForEachChunk(channels - whole, [&](auto d, std::size_t chunk) {
        const std::size_t c = whole + chunk;
        auto sum = hn::Zero(d);
        for (std::size_t p = 0; p < pixels; ++p) {
            sum = hn::Add(sum, hn::LoadU(d, rest + p * channels + chunk));
        }
        hn::StoreU(sum, d, out.data + c);
    });
    // Scalar division: some targets' vector division is an approximation.
    const float divisor = static_cast<float>(pixels);
    // Until this loop runs, out holds sums rather than means. With no pixels each sum is zero and
    // the result is NaN.
    for (std::size_t c = 0; c < channels; ++c) {
        out.data[c] = out.data[c] / divisor;
    }
}

void BilinearImpl(const ResizeParams& params, TensorIn in, TensorOut out) {
    const BilinearSources sources = bilinearSources(params, in.shape, out.shape);
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);

    // The columns' sources repeat on every row: work them out once.
    constexpr std::int64_t kCachedColumns = 1024;
    ResizeSource columns[kCachedColumns];
    // The table has a fixed size on the stack, so wider outputs fill only its first 1024 entries.
    // At a width of 1500 the other 476 columns are worked out again on every row.
    for (std::int64_t ox = 0; ox < std::min(outW, kCachedColumns); ++ox) {
        columns[ox] = sources.column(ox);
    }
    for (std::int64_t oy = 0; oy < out.shape.h; ++oy) {
        const ResizeSource sy = sources.row(oy);
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const ResizeSource sx = ox < kCachedColumns ? columns[ox] : sources.column(ox);
            const BilinearTaps t = bilinearTaps(in.data, inW, channels, sy, sx);
            float* target = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            ForEachChunk(channels, [&](auto d, std::size_t c) {
                // Left to right, each product rounded in turn, as in the plain kernel.
                const auto term = [&](int k) {
                    // The row weight is applied before the column weight, and the two are not
                    // multiplied together beforehand, because that would round differently.
                    return hn::Mul(
                        hn::Mul(hn::LoadU(d, t.pixel[k] + c), hn::Set(d, t.rowWeight[k])),
                        hn::Set(d, t.columnWeight[k]));
                };
                auto v = term(0);
                // Separate multiplies and adds are deliberate: a fused multiply-add would skip one
                // rounding and could change the last bit.
                v = hn::Add(v, term(1));
                v = hn::Add(v, term(2));
                v = hn::Add(v, term(3));
                hn::StoreU(v, d, target + c);
            });
        }
    }
}

void ResizeImpl(const OpRecord& record, TensorIn in, TensorOut out) {
    const ResizeParams params = ResizeParams::of(record);
    if (params.nearest()) {
        resize(record, in, out); // nearest neighbour: plain copies already
        return;
    }
    BilinearImpl(params, in, out);
}

// Windowed maximum over the inside taps, from -1e30, in ascending order.
void MaxPoolImpl(const OpRecord& record, TensorIn in, TensorOut out) {
    const WindowParams params = PoolParams::of(record).window;
    const PlacedWindow win = slidingWindow(params, in.shape, out.shape);
    const std::int64_t inH = in.shape.h, inW = in.shape.w;
    const std::int64_t outH = out.shape.h, outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);
    for (std::int64_t oy = 0; oy < outH; ++oy) {
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            float* acc = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            ForEachChunk(channels, [&](auto d, std::size_t c) {
                // If no tap lies inside the input, or every tap is below it, this starting value
                // is what reaches the activation.
                auto m = hn::Set(d, -1e30f);
                // The window is walked again for each chunk of channels, so the running maximum
                // stays in one register and out is written once.
                win.forEachInsideTap(oy, ox, inH, inW, [&](std::size_t pixel, std::size_t) {
                    const auto tap = hn::LoadU(d, in.data + pixel * channels + c);
                    // A comparison and a select fix the corner cases: a NaN tap compares false and
                    // is passed over, and an equal tap, such as a zero of the other sign, leaves
                    // the earlier value. A vector maximum may treat these differently from one
                    // target to another.
                    m = hn::IfThenElse(hn::Gt(tap, m), tap, m);
                });
                hn::StoreU(Activate(d, params.activation, m), d, acc + c);
            });
        }
    }
}

// exp(-x) with the bits of the plain kernel's kernelExp, from the vectorised
// exp (see exp-inl.h), then 1 / (e + 1) across lanes.
void SigmoidImpl(TensorIn in, TensorOut out) {
    constexpr std::size_t kChunk = 256;
    HWY_ALIGN float negated[kChunk];
    HWY_ALIGN float exps[kChunk];
    const std::size_t count = elementCount(out.shape);
    // Blocks keep both scratch buffers small and fixed: 600 elements run as 256, 256 and 88. A
    // block's input is copied, negated, before its output is written, so the two tensors may be
    // the same.
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = std::min(kChunk, count - start);
        const float* x = in.data + start;
        ForEachChunk(n, [&](auto d, std::size_t i) {
            // The aligned store relies on the buffer's alignment and on i counting from zero
            // within each block; the tensors themselves are accessed unaligned.
            hn::Store(hn::Neg(hn::LoadU(d, x + i)), d, negated + i);
        });
        ExpFloats(negated, exps, n, [](float v) { return kernelExp(v); });
#if HWY_ARCH_X86 || HWY_ARCH_ARM_A64
        // Vector division is IEEE division here; elsewhere it may be an
        // approximation.
        ForEachChunk(n, [&](auto d, std::size_t i) {
            const auto one = hn::Set(d, 1.0f);
            // For x = 0 the exponential is 1, giving 1 / (1 + 1) = 0.5.
            hn::StoreU(hn::Div(one, hn::Add(hn::Load(d, exps + i), one)), d, out.data + start + i);
        });
#else
        for (std::size_t i = 0; i < n; ++i) {
            out.data[start + i] = 1.0f / (exps[i] + 1.0f);
        }
#endif
    }
}

const char* TargetNameImpl() {
    return hwy::TargetName(HWY_TARGET);
}

std::size_t FloatLanesImpl() {
    // This is the width of FullTag, the same tag the whole-vector passes use.
    return hn::Lanes(FullTag());
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
// Each export builds a table of one function's per-target versions. It sits under HWY_ONCE so that
// the table is defined once, and a function needs an entry here before HWY_DYNAMIC_DISPATCH can
// call it.
HWY_EXPORT(HardSwishImpl);
HWY_EXPORT(ReluImpl);
HWY_EXPORT(Relu6Impl);
HWY_EXPORT(AddImpl);
HWY_EXPORT(MulImpl);
HWY_EXPORT(GlobalAvgPoolImpl);
HWY_EXPORT(ResizeImpl);
HWY_EXPORT(MaxPoolImpl);
HWY_EXPORT(TargetNameImpl);
HWY_EXPORT(FloatLanesImpl);
HWY_EXPORT(SigmoidImpl);

void fastHardSwish(TensorIn in, TensorOut out) {
    // The dispatch picks the version for the best target the running CPU supports among those
    // built, so callers need no instruction-set checks of their own.
    HWY_DYNAMIC_DISPATCH(HardSwishImpl)(in, out);
}
void fastRelu(TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(ReluImpl)(in, out);
}
void fastRelu6(TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(Relu6Impl)(in, out);
}
void fastAdd(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue) {
    // A null epilogue is allowed and sends the result to out.
    HWY_DYNAMIC_DISPATCH(AddImpl)(record, a, b, out, epilogue);
}
void fastMul(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue) {
    HWY_DYNAMIC_DISPATCH(MulImpl)(record, a, b, out, epilogue);
}
void fastGlobalAvgPool(TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(GlobalAvgPoolImpl)(in, out);
}
void fastResize(const OpRecord& record, TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(ResizeImpl)(record, in, out);
}
const char* vectorTargetName() {
    // Goes through the dispatch so that the name is that of the target the kernels actually run
    // on.
    return HWY_DYNAMIC_DISPATCH(TargetNameImpl)();
}
std::size_t vectorFloatLanes() {
    return HWY_DYNAMIC_DISPATCH(FloatLanesImpl)();
}
std::int64_t vectorTargetsBuilt() {
    // A compile-time bit mask of the targets this file was built for, not the one chosen at run
    // time, so no dispatch is involved.
    return HWY_TARGETS;
}
void fastSigmoid(TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(SigmoidImpl)(in, out);
}
void fastMaxPool(const OpRecord& record, TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(MaxPoolImpl)(record, in, out);
}
} // namespace fx
#endif
