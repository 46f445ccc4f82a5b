#include "fx/nn/net.h"

#include "fx/nn/fast_kernels.h"
#include "fx/nn/half.h"
#include "fx/nn/kernels.h"
#include "fx/nn/validate.h"

namespace fx {
namespace {

std::vector<float> convertHalves(const std::uint16_t* source, std::size_t count) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = halfToFloat(source[i]);
    }
    return values;
}

// Stored [C_out][kH][kW][C_in] becomes [kH][kW][C_in][C_out], so that one
// input value updates all output channels of a pixel in a unit-stride sweep.
std::vector<float> reorderConvWeights(const std::vector<float>& stored, std::size_t taps,
                                      std::size_t cin, std::size_t cout) {
    std::vector<float> reordered(stored.size());
    for (std::size_t co = 0; co < cout; ++co) {
        for (std::size_t tap = 0; tap < taps; ++tap) {
            for (std::size_t ci = 0; ci < cin; ++ci) {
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
    if (code != OpCode::Conv2D && code != OpCode::DepthwiseConv2D &&
        code != OpCode::TransposeConv) {
        return op;
    }
    const std::size_t taps =
        static_cast<std::size_t>(record.params[6]) * static_cast<std::size_t>(record.params[7]);
    const std::size_t cout = static_cast<std::size_t>(desc.shapes[record.out].c);
    const std::size_t cin =
        code == OpCode::DepthwiseConv2D ? 1 : static_cast<std::size_t>(desc.shapes[record.in0].c);
    op.weights = convertHalves(desc.weights + record.params[4], taps * cin * cout);
    if (code == OpCode::Conv2D) {
        op.weights = reorderConvWeights(op.weights, taps, cin, cout);
    }
    op.bias = record.params[5] >= 0 ? convertHalves(desc.weights + record.params[5], cout)
                                    : std::vector<float>(cout, 0.0f);
    return op;
}

} // namespace

bool Net::load(const ModelDesc& desc) {
    clear();
    if (!isWellFormed(desc)) {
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

void Net::clear() {
    shapes_.clear();
    tensors_.clear();
    ops_.clear();
    foldedAfter_.clear();
    foldedAway_.clear();
    inputIndex_ = 0;
    outputIndex0_ = 0;
    outputIndex1_ = 0;
}

void Net::build(const ModelDesc& desc) {
    shapes_.assign(desc.shapes, desc.shapes + desc.numShapes);
    tensors_.resize(shapes_.size());
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        tensors_[i].assign(elementCount(shapes_[i]), 0.0f);
    }
    inputIndex_ = desc.input;
    outputIndex0_ = desc.output0;
    outputIndex1_ = desc.numOutputs >= 2 ? desc.output1 : desc.output0;
    ops_.reserve(static_cast<std::size_t>(desc.numOps));
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        ops_.push_back(makeOp(desc.ops[i], desc));
    }
    planFolding();
}

namespace {

FusedActivation activationOp(std::int32_t opcode) {
    switch (static_cast<OpCode>(opcode)) {
    case OpCode::Relu:
        return FusedActivation::Relu;
    case OpCode::Relu6:
        return FusedActivation::Relu6;
    case OpCode::HardSwish:
        return FusedActivation::HardSwish;
    default:
        return FusedActivation::None;
    }
}

} // namespace

// A convolution followed at once by an activation op that is the only reader
// of its output: one pass computes the activation's output from the
// accumulators, with the same operations per value, so the result keeps its
// bits and the convolution's output is neither written nor read back.
void Net::planFolding() {
    foldedAfter_.assign(ops_.size(), FusedActivation::None);
    foldedAway_.assign(ops_.size(), false);
    std::vector<int> readers(shapes_.size(), 0);
    for (const Op& op : ops_) {
        for (const std::int32_t t : {op.record.in0, op.record.in1}) {
            if (t >= 0 && t < tensorCount()) {
                ++readers[static_cast<std::size_t>(t)];
            }
        }
    }
    for (std::size_t i = 0; i + 1 < ops_.size(); ++i) {
        const OpRecord& conv = ops_[i].record;
        const OpRecord& next = ops_[i + 1].record;
        const bool convolution = conv.opcode == static_cast<std::int32_t>(OpCode::Conv2D) ||
                                 conv.opcode == static_cast<std::int32_t>(OpCode::DepthwiseConv2D);
        const FusedActivation then = activationOp(next.opcode);
        const std::int32_t t = conv.out;
        if (!convolution || foldedAway_[i] || then == FusedActivation::None || next.in0 != t ||
            readers[static_cast<std::size_t>(t)] != 1 || t == inputIndex_ || t == outputIndex0_ ||
            t == outputIndex1_ ||
            elementCount(shapes_[static_cast<std::size_t>(t)]) !=
                elementCount(shapes_[static_cast<std::size_t>(next.out)])) {
            continue;
        }
        foldedAfter_[i] = then;
        foldedAway_[i + 1] = true;
    }
}

bool Net::written(std::int32_t index) const {
    if (index < 0 || index >= tensorCount()) {
        return false;
    }
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (foldedAfter_[i] != FusedActivation::None && ops_[i].record.out == index) {
            return false;
        }
    }
    return true;
}

void Net::run() {
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        const Op& op = ops_[i];
        if (foldedAway_[i]) {
            continue;
        }
        if (foldedAfter_[i] == FusedActivation::None) {
            execute(op, false);
            continue;
        }
        const OpRecord& r = op.record;
        const auto target = static_cast<std::size_t>(ops_[i + 1].record.out);
        const TensorIn in{tensors_[static_cast<std::size_t>(r.in0)].data(),
                          shapes_[static_cast<std::size_t>(r.in0)]};
        // The activation's output has the convolution's element count and,
        // for the kernel, the convolution's shape.
        const TensorOut out{tensors_[target].data(), shapes_[static_cast<std::size_t>(r.out)]};
        if (r.opcode == static_cast<std::int32_t>(OpCode::Conv2D)) {
            fastConv2d(op, in, out, foldedAfter_[i]);
        } else {
            fastDepthwiseConv2d(op, in, out, foldedAfter_[i]);
        }
    }
}

void Net::runPlain() {
    for (const Op& op : ops_) {
        execute(op, true);
    }
}

void Net::execute(const Op& op, bool plain) {
    const OpRecord& r = op.record;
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
        return {};
    }
    return shapes_[static_cast<std::size_t>(index)];
}

} // namespace fx
