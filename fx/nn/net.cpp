/*
 * Turns a model descriptor into a runnable network and executes it. Loading checks the descriptor
 * first, then copies the shapes, allocates one buffer per tensor, expands the weights to float32
 * and plans which ops are folded into others. Running walks the ops in record order and picks one
 * of three routes for each: a kernel on its own, a kernel with an epilogue of folded steps, or a
 * convolution fed in bands. The ops communicate only through the shared tensor buffers, so an op's
 * inputs must be filled before its turn comes. The plain path ignores the folding plan and runs
 * each op separately.
 */
#include "fx/nn/net.h"

#include "fx/nn/fast_kernels.h"
#include "fx/nn/half.h"
#include "fx/nn/kernels.h"
#include "fx/nn/op_params.h"
#include "fx/nn/validate.h"

#include <algorithm>
#include <chrono>

namespace fx {
namespace {

AlignedFloats convertHalves(const std::uint16_t* source, std::size_t count) {
    AlignedFloats values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = halfToFloat(source[i]);
    }
    return values;
}

// Stored [C_out][kH][kW][C_in] becomes [kH][kW][C_in][C_out], so that one
// input value updates all output channels of a pixel in a unit-stride sweep.
AlignedFloats reorderConvWeights(const AlignedFloats& stored, std::size_t taps, std::size_t cin,
                                 std::size_t cout) {
    AlignedFloats reordered(stored.size());
    for (std::size_t co = 0; co < cout; ++co) {
        for (std::size_t tap = 0; tap < taps; ++tap) {
            for (std::size_t ci = 0; ci < cin; ++ci) {
                // The output channel moves from outermost to innermost index. With taps = 2, cin =
                // 3 and cout = 4, the weight for co = 1, tap = 1, ci = 2 moves from (1*2+1)*3+2 =
                // 11 to (1*3+2)*4+1 = 21.
                reordered[(tap * cin + ci) * cout + co] = stored[(co * taps + tap) * cin + ci];
            }
        }
    }
    return reordered;
}

Op makeOp(const OpRecord& record, const ModelDesc& desc) {
    Op op;
    op.record = record;
    const auto code = static_cast<OpCode>(record.opcode);
    // Ops without weights need nothing but their record; their parameter words must not be decoded
    // as weight offsets.
    if (code != OpCode::Conv2D && code != OpCode::DepthwiseConv2D &&
        code != OpCode::TransposeConv) {
        return op;
    }
    const ConvParams params = ConvParams::of(record);
    const std::size_t taps = static_cast<std::size_t>(params.window.kernelH) *
                             static_cast<std::size_t>(params.window.kernelW);
    const std::size_t cout = static_cast<std::size_t>(desc.shapes[record.out].c);
    // A depthwise filter sees a single input channel, so its weight count has no input factor: a
    // 3x3 kernel with 16 outputs takes 9*1*16 = 144 weights, while a Conv2D with 8 inputs takes
    // 9*8*16 = 1152.
    const std::size_t cin =
        code == OpCode::DepthwiseConv2D ? 1 : static_cast<std::size_t>(desc.shapes[record.in0].c);
    op.weights = convertHalves(desc.weights + params.weightOffset, taps * cin * cout);
    // Depthwise and transpose convolutions keep the stored weight order.
    if (code == OpCode::Conv2D) {
        op.weights = reorderConvWeights(op.weights, taps, cin, cout);
    }
    // A missing bias becomes zeros, one per output channel, so op.bias has cout entries either
    // way.
    op.bias = params.biasOffset >= 0 ? convertHalves(desc.weights + params.biasOffset, cout)
                                     : AlignedFloats(cout, 0.0f);
    return op;
}

} // namespace

bool Net::load(const ModelDesc& desc) {
    clear();
    // Must come before build(), which indexes the descriptor's tables without checks of its own.
    // An empty string means no fault was found.
    loadFault_ = findModelFault(desc);
    if (!loadFault_.empty()) {
        return false;
    }
    try {
        build(desc);
    } catch (...) {
        // Never leave a half-built network behind.
        clear();
        throw;
    }
    return true;
}

// Leaves loadFault_ alone; load() overwrites it on the next check. The indices return to 0, which
// is why input() and output() test for an empty tensor list before using them.
void Net::clear() {
    shapes_.clear();
    tensors_.clear();
    ops_.clear();
    folding_ = {};
    band_.clear();
    inputIndex_ = 0;
    outputIndex0_ = 0;
    outputIndex1_ = 0;
}

void Net::build(const ModelDesc& desc) {
    shapes_.assign(desc.shapes, desc.shapes + desc.numShapes);
    tensors_.resize(shapes_.size());
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        // Buffers start at zero, so a tensor that no op writes reads as zeros until a caller fills
        // it.
        tensors_[i].assign(elementCount(shapes_[i]), 0.0f);
    }
    inputIndex_ = desc.input;
    outputIndex0_ = desc.output0;
    // With a single output, both indices name the same tensor, and desc.output1 (-1 by default) is
    // never used as an index.
    outputIndex1_ = desc.numOutputs >= 2 ? desc.output1 : desc.output0;
    ops_.reserve(static_cast<std::size_t>(desc.numOps));
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        ops_.push_back(makeOp(desc.ops[i], desc));
    }
    // Needs the finished shapes and ops, and also the input and output indices. Its entries are
    // looked up by op position, so ops_ must keep the record order.
    folding_ = planFolding(shapes_, ops_, inputIndex_, outputIndex0_, outputIndex1_);
    band_.assign(folding_.bandFloats, 0.0f);
}

bool Net::written(std::int32_t index) const {
    // The range test comes first because it guards the lookup; an index outside the table answers
    // false.
    return index >= 0 && index < tensorCount() &&
           !folding_.unwritten[static_cast<std::size_t>(index)];
}

// Passes each op that has work of its own to around, together with its index and a callable that
// executes it. Sharing this loop keeps run() and runTimed() on the same order and the same
// kernels.
template <class Around> void Net::runOps(Around&& around) {
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        const OpFolding& folding = folding_.ops[i];
        if (folding.foldedAway || folding.feedsBands) {
            continue; // computed inside another op's kernels
        }
        around(i, [&] {
            // Tested before the steps, because a band-fed convolution may have folded steps too,
            // and runInBands() builds that epilogue itself.
            if (folding.bandSource >= 0) {
                runInBands(i);
            } else if (folding.steps.empty()) {
                execute(ops_[i], false);
            } else {
                executeFolded(ops_[i], folding);
            }
        });
    }
}

void Net::run() {
    runOps([](std::size_t, auto&& op) { op(); });
}

void Net::runTimed(std::span<std::int64_t> nanoseconds) {
    // Ops that runOps() skips never reach the callback, so their zeros have to be set here.
    std::fill(nanoseconds.begin(), nanoseconds.end(), 0);
    using Clock = std::chrono::steady_clock;
    runOps([&](std::size_t i, auto&& op) {
        const Clock::time_point start = Clock::now();
        op();
        const Clock::time_point end = Clock::now();
        // A span shorter than the op list loses the later timings, but those ops still run.
        if (i < nanoseconds.size()) {
            nanoseconds[i] =
                std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
        }
    });
}

// Translates the plan's tensor indices into buffer pointers. The result points into the caller's
// steps array, which needs room for kMaxEpilogueSteps entries and must outlive the returned
// Epilogue.
Epilogue Net::epilogueOf(const Op& op, const OpFolding& folding, EpilogueStep* steps) {
    const auto buffer = [&](std::int32_t t) {
        return tensors_[static_cast<std::size_t>(t)].data();
    };
    // Caps the count at the capacity of the caller's array.
    const std::size_t count = std::min(folding.steps.size(), kMaxEpilogueSteps);
    for (std::size_t s = 0; s < count; ++s) {
        const FoldedStep& f = folding.steps[s];
        steps[s].kind = f.kind;
        steps[s].valueFirst = f.valueFirst;
        steps[s].activation = f.activation;
        // A negative index means the step has no second operand tensor.
        steps[s].other = f.other >= 0 ? buffer(f.other) : nullptr;
        steps[s].otherChannels = f.otherChannels;
        // Null marks an intermediate value that is not written to a tensor; the same holds for the
        // op's own result below.
        steps[s].store = f.stored ? buffer(f.result) : nullptr;
    }
    return Epilogue{folding.storesOwn ? buffer(op.record.out) : nullptr, steps, count};
}

void Net::executeFolded(const Op& op, const OpFolding& folding) {
    // Lives on this stack frame, which lasts until the kernel returns.
    EpilogueStep steps[kMaxEpilogueSteps];
    const Epilogue epilogue = epilogueOf(op, folding, steps);
    const OpRecord& r = op.record;
    const auto in = [&](std::int32_t t) {
        return TensorIn{tensors_[static_cast<std::size_t>(t)].data(),
                        shapes_[static_cast<std::size_t>(t)]};
    };
    const TensorOut out{tensors_[static_cast<std::size_t>(r.out)].data(),
                        shapes_[static_cast<std::size_t>(r.out)]};
    switch (static_cast<OpCode>(r.opcode)) {
    case OpCode::Conv2D:
        return fastConv2d(op, in(r.in0), out, &epilogue);
    case OpCode::DepthwiseConv2D:
        return fastDepthwiseConv2d(op, in(r.in0), out, &epilogue);
    case OpCode::Add:
        return fastAdd(r, in(r.in0), in(r.in1), out, &epilogue);
    case OpCode::Mul:
        return fastMul(r, in(r.in0), in(r.in1), out, &epilogue);
    default:
        return execute(op, false); // the plan folds into no other kernel
    }
}

// Follows ops_ directly, so ops that run() folds away are executed here as well and their tensors
// are written.
void Net::runPlain() {
    for (const Op& op : ops_) {
        execute(op, true);
    }
}

void Net::execute(const Op& op, bool plain) {
    const OpRecord& r = op.record;
    // Called only in the cases that use the operand: in1 may be -1 for an op with one input, and
    // looking it up for every op would index out of range.
    const auto in = [&](std::int32_t index) {
        return TensorIn{tensors_[static_cast<std::size_t>(index)].data(),
                        shapes_[static_cast<std::size_t>(index)]};
    };
    const auto out = [&] {
        return TensorOut{tensors_[static_cast<std::size_t>(r.out)].data(),
                         shapes_[static_cast<std::size_t>(r.out)]};
    };
    switch (static_cast<OpCode>(r.opcode)) {
    case OpCode::Conv2D:
        return plain ? conv2d(op, in(r.in0), out()) : fastConv2d(op, in(r.in0), out());
    case OpCode::DepthwiseConv2D:
        return plain ? depthwiseConv2d(op, in(r.in0), out())
                     : fastDepthwiseConv2d(op, in(r.in0), out());
    case OpCode::HardSwish:
        return plain ? hardSwish(in(r.in0), out()) : fastHardSwish(in(r.in0), out());
    case OpCode::Relu:
        return plain ? relu(in(r.in0), out()) : fastRelu(in(r.in0), out());
    case OpCode::Relu6:
        return plain ? relu6(in(r.in0), out()) : fastRelu6(in(r.in0), out());
    case OpCode::Sigmoid:
        return plain ? sigmoid(in(r.in0), out()) : fastSigmoid(in(r.in0), out());
    case OpCode::Add:
        return plain ? add(r, in(r.in0), in(r.in1), out())
                     : fastAdd(r, in(r.in0), in(r.in1), out());
    case OpCode::Mul:
        return plain ? mul(r, in(r.in0), in(r.in1), out())
                     : fastMul(r, in(r.in0), in(r.in1), out());
    case OpCode::GlobalAvgPool:
        return plain ? globalAvgPool(in(r.in0), out()) : fastGlobalAvgPool(in(r.in0), out());
    case OpCode::AvgPool:
        // AvgPool, Pad, Reshape and Concat use the same kernel whether or not plain is set.
        return avgPool(r, in(r.in0), out());
    case OpCode::MaxPool:
        return plain ? maxPool(r, in(r.in0), out()) : fastMaxPool(r, in(r.in0), out());
    case OpCode::Resize:
        return plain ? resize(r, in(r.in0), out()) : fastResize(r, in(r.in0), out());
    case OpCode::Pad:
        return pad(r, in(r.in0), out());
    case OpCode::Reshape:
        return reshape(in(r.in0), out());
    case OpCode::Concat:
        return concat(r, in(r.in0), in(r.in1), out());
    case OpCode::TransposeConv:
        return plain ? transposeConv(op, in(r.in0), out())
                     : fastTransposeConv(op, in(r.in0), out());
    }
    // Unassigned opcodes do nothing.
}

float* Net::input() {
    return tensors_.empty() ? nullptr : tensors_[static_cast<std::size_t>(inputIndex_)].data();
}

const float* Net::output(int k) const {
    // Any k other than 0 or 1 gives null, as does an empty network.
    if (tensors_.empty() || k < 0 || k > 1) {
        return nullptr;
    }
    return tensors_[static_cast<std::size_t>(k == 0 ? outputIndex0_ : outputIndex1_)].data();
}

float* Net::tensor(std::int32_t index) {
    if (index < 0 || index >= tensorCount()) {
        return nullptr;
    }
    return tensors_[static_cast<std::size_t>(index)].data();
}

const float* Net::tensor(std::int32_t index) const {
    if (index < 0 || index >= tensorCount()) {
        return nullptr;
    }
    return tensors_[static_cast<std::size_t>(index)].data();
}

TensorShape Net::shape(std::int32_t index) const {
    if (index < 0 || index >= tensorCount()) {
        // The index is checked against the shape table, so after clear() every index gets the
        // empty shape.
        return {};
    }
    return shapes_[static_cast<std::size_t>(index)];
}

} // namespace fx
