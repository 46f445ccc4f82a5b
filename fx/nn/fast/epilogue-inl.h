// The end of every fast kernel: store a vector of results and run it through
// the ops folded into the kernel, each with its own plain arithmetic.

#if defined(FX_NN_FAST_EPILOGUE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef FX_NN_FAST_EPILOGUE_INL_H_
#undef FX_NN_FAST_EPILOGUE_INL_H_
#else
#define FX_NN_FAST_EPILOGUE_INL_H_
#endif

#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"

#include <algorithm>
#include <cstddef>
#include <hwy/highway.h>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {

// Loads `lanes` floats; with Partial the other lanes are zero and never read
// from memory (masked loads exist only where kMaskedTail holds).
template <bool Partial, class D>
HWY_INLINE hn::Vec<D> LoadLanes(D d, const float* p, std::size_t lanes) {
    if constexpr (Partial) {
        return hn::MaskedLoad(hn::FirstN(d, lanes), d, p);
    } else {
        (void)lanes;
        return hn::LoadU(d, p);
    }
}

template <bool Partial, class D>
HWY_INLINE void StoreLanes(D d, hn::Vec<D> v, float* p, std::size_t lanes) {
    if constexpr (Partial) {
        hn::BlendedStore(v, hn::FirstN(d, lanes), d, p);
    } else {
        (void)lanes;
        hn::StoreU(v, d, p);
    }
}

// The other operand of a folded Add or Mul at channels c.. of a pixel:
// padded channels read as zero, as the Pad op before the Add wrote them.
template <bool Partial, class D>
HWY_INLINE hn::Vec<D> OtherOperand(D d, const EpilogueStep& step, std::size_t channels,
                                   std::size_t pixel, std::size_t c, std::size_t lanes) {
    if (step.otherChannels == 0) {
        return LoadLanes<Partial>(d, step.other + c, lanes);
    }
    if (step.otherChannels == channels) {
        return LoadLanes<Partial>(d, step.other + pixel * channels + c, lanes);
    }
    const std::size_t have = step.otherChannels > c ? step.otherChannels - c : 0;
    const float* p = step.other + pixel * step.otherChannels + c;
    if (have >= lanes) {
        return LoadLanes<Partial>(d, p, lanes);
    }
    if (have == 0) {
        return hn::Zero(d);
    }
    if constexpr (kMaskedTail) {
        return hn::MaskedLoad(hn::FirstN(d, have), d, p);
    } else {
        HWY_ALIGN float lanesOf[HWY_MAX_BYTES / sizeof(float)] = {};
        std::copy(p, p + have, lanesOf);
        return hn::Load(d, lanesOf);
    }
}

template <class D> HWY_INLINE hn::Vec<D> UnaryOf(D d, EpilogueStep::Kind kind, hn::Vec<D> x) {
    switch (kind) {
    case EpilogueStep::Kind::Relu:
        return Activate(d, static_cast<std::int32_t>(Activation::Relu), x);
    case EpilogueStep::Kind::Relu6:
        return Activate(d, static_cast<std::int32_t>(Activation::Relu6), x);
    case EpilogueStep::Kind::HardSwish:
        return HardSwishOf(d, x);
    default:
        return x;
    }
}

template <class D>
HWY_INLINE hn::Vec<D> ApplyStep(D d, const EpilogueStep& step, hn::Vec<D> v, hn::Vec<D> other) {
    switch (step.kind) {
    case EpilogueStep::Kind::Add:
        return Activate(d, step.activation,
                        step.valueFirst ? hn::Add(v, other) : hn::Add(other, v));
    case EpilogueStep::Kind::Mul:
        return Activate(d, step.activation,
                        step.valueFirst ? hn::Mul(v, other) : hn::Mul(other, v));
    default:
        return UnaryOf(d, step.kind, v);
    }
}

// v holds the kernel's results for channels c.. of `pixel` (a flat pixel
// index into tensors of `channels` channels); only `lanes` lanes are valid.
template <bool Partial, class D>
HWY_INLINE void StoreThrough(D d, const Epilogue& e, std::size_t channels, std::size_t pixel,
                             std::size_t c, std::size_t lanes, hn::Vec<D> v) {
    const std::size_t at = pixel * channels + c;
    if (e.store != nullptr) {
        StoreLanes<Partial>(d, v, e.store + at, lanes);
    }
    for (std::size_t s = 0; s < e.count; ++s) {
        const EpilogueStep& step = e.steps[s];
        const bool binary =
            step.kind == EpilogueStep::Kind::Add || step.kind == EpilogueStep::Kind::Mul;
        const hn::Vec<D> other =
            binary ? OtherOperand<Partial>(d, step, channels, pixel, c, lanes) : hn::Zero(d);
        v = ApplyStep(d, step, v, other);
        if (step.store != nullptr) {
            StoreLanes<Partial>(d, v, step.store + at, lanes);
        }
    }
}

// A kernel's end: the activation step right after it, when nothing else
// reads the kernel's own result, runs in registers (kind `then`, or none);
// the rest of the epilogue follows. A rest that is one Add or Mul on a
// tensor of the kernel's pixels (a residual connection), perhaps followed by
// one activation, also runs in registers, vector by vector (`residual`);
// longer rests are parked in memory and run step by step.
struct KernelEnd {
    bool hasThen = false;
    EpilogueStep::Kind then = EpilogueStep::Kind::Relu;
    Epilogue rest;
    bool residual = false;
};

inline bool IsBinary(EpilogueStep::Kind kind) {
    return kind == EpilogueStep::Kind::Add || kind == EpilogueStep::Kind::Mul;
}

inline bool RunsAsResidual(const Epilogue& rest) {
    return rest.count >= 1 && rest.count <= 2 && IsBinary(rest.steps[0].kind) &&
           rest.steps[0].otherChannels != 0 && (rest.count == 1 || !IsBinary(rest.steps[1].kind));
}

inline KernelEnd SplitKernelEnd(const Epilogue& e) {
    KernelEnd end{false, EpilogueStep::Kind::Relu, e};
    if (e.store == nullptr && e.count > 0 && !IsBinary(e.steps[0].kind)) {
        end = {true, e.steps[0].kind, Epilogue{e.steps[0].store, e.steps + 1, e.count - 1}};
    }
    end.residual = RunsAsResidual(end.rest);
    return end;
}

// StoreThrough for a `residual` rest: its one binary step and at most one
// activation written out, without the loop over steps.
template <bool Partial, class D>
HWY_INLINE void StoreResidual(D d, const Epilogue& rest, std::size_t channels, std::size_t pixel,
                              std::size_t c, std::size_t lanes, hn::Vec<D> x) {
    const std::size_t at = pixel * channels + c;
    if (rest.store != nullptr) {
        StoreLanes<Partial>(d, x, rest.store + at, lanes);
    }
    const EpilogueStep& step = rest.steps[0];
    x = ApplyStep(d, step, x, OtherOperand<Partial>(d, step, channels, pixel, c, lanes));
    if (step.store != nullptr) {
        StoreLanes<Partial>(d, x, step.store + at, lanes);
    }
    if (rest.count == 2) {
        x = UnaryOf(d, rest.steps[1].kind, x);
        if (rest.steps[1].store != nullptr) {
            StoreLanes<Partial>(d, x, rest.steps[1].store + at, lanes);
        }
    }
}

template <class D> HWY_INLINE hn::Vec<D> ThenInRegisters(D d, const KernelEnd& end, hn::Vec<D> x) {
    return end.hasThen ? UnaryOf(d, end.then, x) : x;
}

// How a register block leaves the registers, decided once per kernel run
// rather than looked up for every vector: the kernel's activation and the
// `then` step as one unary op, stored; or a residual Add of a tensor of the
// kernel's layout, stored (the value first or second, as the step says),
// after a Relu or after storing the kernel's own result where the plan
// has one; anything else as planned at run time.
enum class BlockFinish {
    Store,
    StoreRelu,
    StoreRelu6,
    StoreHardSwish,
    AddValueFirst,
    AddOtherFirst,
    StoreAndAddValueFirst,
    StoreAndAddOtherFirst,
    ReluAddValueFirst,
    ReluAddOtherFirst,
    AsPlanned
};

inline BlockFinish BlockFinishOf(std::int32_t activation, const KernelEnd& end,
                                 std::size_t channels) {
    using Kind = EpilogueStep::Kind;
    const bool noActivation = activation == static_cast<std::int32_t>(Activation::None);
    const Epilogue& rest = end.rest;
    if (rest.count == 0 && !(end.hasThen && !noActivation)) {
        Kind unary = end.then;
        if (!end.hasThen) {
            if (noActivation) {
                return BlockFinish::Store;
            }
            if (activation == static_cast<std::int32_t>(Activation::Relu)) {
                unary = Kind::Relu;
            } else if (activation == static_cast<std::int32_t>(Activation::Relu6)) {
                unary = Kind::Relu6;
            } else {
                return BlockFinish::AsPlanned;
            }
        }
        return unary == Kind::Relu    ? BlockFinish::StoreRelu
               : unary == Kind::Relu6 ? BlockFinish::StoreRelu6
                                      : BlockFinish::StoreHardSwish;
    }
    if (rest.count == 0) {
        return BlockFinish::AsPlanned;
    }
    const EpilogueStep& step = rest.steps[0];
    if (rest.count != 1 || step.kind != Kind::Add || step.otherChannels != channels ||
        step.activation != static_cast<std::int32_t>(Activation::None) || step.store == nullptr) {
        return BlockFinish::AsPlanned;
    }
    const bool vf = step.valueFirst;
    if (noActivation && !end.hasThen) {
        return rest.store == nullptr
                   ? (vf ? BlockFinish::AddValueFirst : BlockFinish::AddOtherFirst)
                   : (vf ? BlockFinish::StoreAndAddValueFirst : BlockFinish::StoreAndAddOtherFirst);
    }
    const bool relu = end.hasThen ? noActivation && end.then == Kind::Relu
                                  : activation == static_cast<std::int32_t>(Activation::Relu);
    if (relu && rest.store == nullptr) {
        return vf ? BlockFinish::ReluAddValueFirst : BlockFinish::ReluAddOtherFirst;
    }
    return BlockFinish::AsPlanned;
}

// fn(finish) with the finish as a compile-time constant.
template <class Fn> HWY_INLINE void WithBlockFinish(BlockFinish finish, Fn&& fn) {
    switch (finish) {
    case BlockFinish::Store:
        return fn(std::integral_constant<BlockFinish, BlockFinish::Store>());
    case BlockFinish::StoreRelu:
        return fn(std::integral_constant<BlockFinish, BlockFinish::StoreRelu>());
    case BlockFinish::StoreRelu6:
        return fn(std::integral_constant<BlockFinish, BlockFinish::StoreRelu6>());
    case BlockFinish::StoreHardSwish:
        return fn(std::integral_constant<BlockFinish, BlockFinish::StoreHardSwish>());
    case BlockFinish::AddValueFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::AddValueFirst>());
    case BlockFinish::AddOtherFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::AddOtherFirst>());
    case BlockFinish::StoreAndAddValueFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::StoreAndAddValueFirst>());
    case BlockFinish::StoreAndAddOtherFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::StoreAndAddOtherFirst>());
    case BlockFinish::ReluAddValueFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::ReluAddValueFirst>());
    case BlockFinish::ReluAddOtherFirst:
        return fn(std::integral_constant<BlockFinish, BlockFinish::ReluAddOtherFirst>());
    case BlockFinish::AsPlanned:
        return fn(std::integral_constant<BlockFinish, BlockFinish::AsPlanned>());
    }
}

// The unary part of a finish on a vector of results; AsPlanned (and the
// residual finishes, whose kernels have no unary op) as the plan says.
template <BlockFinish F, class D>
HWY_INLINE hn::Vec<D> FinishUnary(D d, std::int32_t activation, const KernelEnd& end,
                                  hn::Vec<D> x) {
    if constexpr (F == BlockFinish::Store || F == BlockFinish::AddValueFirst ||
                  F == BlockFinish::AddOtherFirst || F == BlockFinish::StoreAndAddValueFirst ||
                  F == BlockFinish::StoreAndAddOtherFirst) {
        return x;
    } else if constexpr (F == BlockFinish::StoreRelu || F == BlockFinish::ReluAddValueFirst ||
                         F == BlockFinish::ReluAddOtherFirst) {
        return Activate(d, static_cast<std::int32_t>(Activation::Relu), x);
    } else if constexpr (F == BlockFinish::StoreRelu6) {
        return Activate(d, static_cast<std::int32_t>(Activation::Relu6), x);
    } else if constexpr (F == BlockFinish::StoreHardSwish) {
        return HardSwishOf(d, x);
    } else {
        return ThenInRegisters(d, end, Activate(d, activation, x));
    }
}

inline constexpr bool IsResidualAdd(BlockFinish f) {
    return f != BlockFinish::AsPlanned && f >= BlockFinish::AddValueFirst;
}

// Whether a residual finish first stores the value it adds to (the
// kernel's own result, read again later).
inline constexpr bool StoresBeforeAdd(BlockFinish f) {
    return f == BlockFinish::StoreAndAddValueFirst || f == BlockFinish::StoreAndAddOtherFirst;
}

template <BlockFinish F, class V> HWY_INLINE V FinishAdd(V x, V other) {
    constexpr bool kValueFirst = F == BlockFinish::AddValueFirst ||
                                 F == BlockFinish::StoreAndAddValueFirst ||
                                 F == BlockFinish::ReluAddValueFirst;
    return kValueFirst ? hn::Add(x, other) : hn::Add(other, x);
}

// Where a block's other operand comes from: a tensor of the kernel's size,
// one value per channel, or a tensor padded with zero channels.
enum class OperandForm { Full, PerChannel, Padded };

template <OperandForm Form, bool Partial, class D>
HWY_INLINE hn::Vec<D> BlockOperand(D d, const EpilogueStep& step, std::size_t channels,
                                   std::size_t pixel, std::size_t c, std::size_t lanes) {
    if constexpr (Form == OperandForm::Full) {
        return LoadLanes<Partial>(d, step.other + pixel * channels + c, lanes);
    } else if constexpr (Form == OperandForm::PerChannel) {
        return LoadLanes<Partial>(d, step.other + c, lanes);
    } else {
        return OtherOperand<Partial>(d, step, channels, pixel, c, lanes);
    }
}

// A parked block of results: vector v of pixel p at
// results + (p * perPixel + v) * Lanes(d), holding channels c + v * Lanes(d)..
// of output pixel pixel + p; with Partial only lastLanes of each pixel's
// last vector count.
struct ParkedBlock {
    float* results;
    std::size_t pixels;
    std::size_t perPixel;
    std::size_t pixel;
    std::size_t c;
    std::size_t lastLanes;
};

// Every vector of the block through fn(x, p, v, lanes), stored where `store`
// says (if anywhere) and kept in the block for the next step.
template <bool Partial, class D, class Fn>
HWY_INLINE void EachParked(D d, const ParkedBlock& block, std::size_t channels, float* store,
                           Fn&& fn) {
    // Locals, which the stores below cannot alias.
    const std::size_t n = hn::Lanes(d);
    float* const results = block.results;
    const std::size_t pixels = block.pixels;
    const std::size_t perPixel = block.perPixel;
    const std::size_t firstAt = block.pixel * channels + block.c;
    const std::size_t lastLanes = block.lastLanes;
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t v = 0; v < perPixel; ++v) {
            float* parked = results + (p * perPixel + v) * n;
            const std::size_t at = firstAt + p * channels + v * n;
            const auto run = [&](auto tail) {
                constexpr bool kPartial = decltype(tail)::value;
                const std::size_t lanes = kPartial ? lastLanes : n;
                const hn::Vec<D> x = fn(hn::Load(d, parked), p, v, lanes, tail);
                hn::Store(x, d, parked);
                if (store != nullptr) {
                    StoreLanes<kPartial>(d, x, store + at, lanes);
                }
            };
            if (Partial && v + 1 == perPixel) {
                run(std::true_type());
            } else {
                run(std::false_type());
            }
        }
    }
}

template <OperandForm Form, EpilogueStep::Kind Kind, bool ValueFirst, bool Partial, class D>
HWY_INLINE void BinaryStep(D d, const EpilogueStep& folded, const ParkedBlock& b,
                           std::size_t channels) {
    // A local copy: the stores below could otherwise alias the step.
    const EpilogueStep step = folded;
    const std::int32_t activation = step.activation;
    const std::size_t n = hn::Lanes(d);
    EachParked<Partial>(
        d, b, channels, step.store,
        [&](hn::Vec<D> x, std::size_t p, std::size_t v, std::size_t lanes, auto tail) {
            constexpr bool kPartial = decltype(tail)::value;
            const hn::Vec<D> other =
                BlockOperand<Form, kPartial>(d, step, channels, b.pixel + p, b.c + v * n, lanes);
            const hn::Vec<D> first = ValueFirst ? x : other;
            const hn::Vec<D> second = ValueFirst ? other : x;
            return Activate(d, activation,
                            Kind == EpilogueStep::Kind::Add ? hn::Add(first, second)
                                                            : hn::Mul(first, second));
        });
}

template <EpilogueStep::Kind Kind, bool ValueFirst, bool Partial, class D>
HWY_INLINE void BinaryStepOf(D d, const EpilogueStep& step, const ParkedBlock& b,
                             std::size_t channels) {
    if (step.otherChannels == channels) {
        BinaryStep<OperandForm::Full, Kind, ValueFirst, Partial>(d, step, b, channels);
    } else if (step.otherChannels == 0) {
        BinaryStep<OperandForm::PerChannel, Kind, ValueFirst, Partial>(d, step, b, channels);
    } else {
        BinaryStep<OperandForm::Padded, Kind, ValueFirst, Partial>(d, step, b, channels);
    }
}

template <EpilogueStep::Kind Kind, bool Partial, class D>
HWY_INLINE void UnaryStep(D d, const EpilogueStep& step, const ParkedBlock& b,
                          std::size_t channels) {
    EachParked<Partial>(d, b, channels, step.store,
                        [&](hn::Vec<D> x, std::size_t, std::size_t, std::size_t, auto) {
                            if constexpr (Kind == EpilogueStep::Kind::Relu) {
                                return Activate(d, static_cast<std::int32_t>(Activation::Relu), x);
                            } else if constexpr (Kind == EpilogueStep::Kind::Relu6) {
                                return Activate(d, static_cast<std::int32_t>(Activation::Relu6), x);
                            } else {
                                return HardSwishOf(d, x);
                            }
                        });
}

// A register block's parked results through the epilogue, one step at a
// time over the whole block. Out of line, so the block's accumulators stay
// in registers.
template <bool Partial, class D>
HWY_NOINLINE void StoreBlockThrough(D d, const Epilogue& e, std::size_t channels,
                                    const ParkedBlock& b) {
    using Kind = EpilogueStep::Kind;
    const auto same = [](hn::Vec<D> x, std::size_t, std::size_t, std::size_t, auto) { return x; };
    if (e.store != nullptr) {
        EachParked<Partial>(d, b, channels, e.store, same);
    }
    for (std::size_t s = 0; s < e.count; ++s) {
        const EpilogueStep& step = e.steps[s];
        switch (step.kind) {
        case Kind::Relu:
            UnaryStep<Kind::Relu, Partial>(d, step, b, channels);
            break;
        case Kind::Relu6:
            UnaryStep<Kind::Relu6, Partial>(d, step, b, channels);
            break;
        case Kind::HardSwish:
            UnaryStep<Kind::HardSwish, Partial>(d, step, b, channels);
            break;
        case Kind::Add:
            if (step.valueFirst) {
                BinaryStepOf<Kind::Add, true, Partial>(d, step, b, channels);
            } else {
                BinaryStepOf<Kind::Add, false, Partial>(d, step, b, channels);
            }
            break;
        case Kind::Mul:
            if (step.valueFirst) {
                BinaryStepOf<Kind::Mul, true, Partial>(d, step, b, channels);
            } else {
                BinaryStepOf<Kind::Mul, false, Partial>(d, step, b, channels);
            }
            break;
        }
    }
}

} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#endif
