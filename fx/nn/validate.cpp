#include "fx/nn/validate.h"

#include <cstdint>
#include <limits>

namespace fx {
namespace {

constexpr std::int64_t kMaxElements = std::numeric_limits<std::int32_t>::max();

// Product that saturates instead of overflowing; both factors are >= 0.
std::int64_t cappedProduct(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t cap = std::int64_t{1} << 62;
    if (b != 0 && a > cap / b) {
        return cap;
    }
    return a * b;
}

std::int64_t elementsOf(const TensorShape& s) {
    return cappedProduct(cappedProduct(s.n, s.h), cappedProduct(s.w, s.c));
}

bool shapeIsSound(const TensorShape& s) {
    return s.n > 0 && s.h > 0 && s.w > 0 && s.c > 0 && elementsOf(s) <= kMaxElements;
}

class OpChecker {
public:
    OpChecker(const ModelDesc& desc, const OpRecord& record) : desc_(desc), r_(record) {}

    bool check() const {
        if (!tensor(r_.in0) || !tensor(r_.out) || r_.out == r_.in0) {
            return false;
        }
        switch (static_cast<OpCode>(r_.opcode)) {
        case OpCode::Conv2D:
        case OpCode::TransposeConv:
            return window() && blocks(shape(r_.in0).c);
        case OpCode::DepthwiseConv2D:
            return window() && sameChannels() && blocks(1);
        case OpCode::HardSwish:
        case OpCode::Relu:
        case OpCode::Relu6:
        case OpCode::Sigmoid:
            return elements(r_.in0) == elements(r_.out);
        case OpCode::Add:
        case OpCode::Mul:
            // Full-size operands read element i, others element i mod C.
            return secondInput() && elements(r_.in0) >= shape(r_.out).c &&
                   elements(r_.in1) >= shape(r_.out).c;
        case OpCode::GlobalAvgPool:
            return elements(r_.out) >= shape(r_.in0).c;
        case OpCode::AvgPool:
        case OpCode::MaxPool:
            return window() && sameChannels();
        case OpCode::Resize:
            return sameChannels();
        case OpCode::Pad:
            return padFits();
        case OpCode::Reshape:
            return true;
        case OpCode::Concat:
            return secondInput() && concatFits();
        }
        return true;
    }

private:
    bool tensor(std::int32_t index) const { return index >= 0 && index < desc_.numShapes; }
    const TensorShape& shape(std::int32_t index) const { return desc_.shapes[index]; }
    std::int64_t elements(std::int32_t index) const { return elementsOf(shape(index)); }

    bool secondInput() const { return tensor(r_.in1) && r_.out != r_.in1; }

    bool window() const {
        return r_.params[0] > 0 && r_.params[1] > 0 && r_.params[6] > 0 && r_.params[7] > 0;
    }

    bool sameChannels() const { return shape(r_.in0).c == shape(r_.out).c; }

    bool blockFits(std::int64_t offset, std::int64_t count) const {
        return offset >= 0 && count <= std::int64_t{desc_.numWeights} - offset;
    }

    // Weight block of kH*kW*inChannels*C_out elements, bias of C_out or none.
    bool blocks(std::int64_t inChannels) const {
        const std::int64_t outChannels = shape(r_.out).c;
        const std::int64_t count = cappedProduct(cappedProduct(r_.params[6], r_.params[7]),
                                                 cappedProduct(inChannels, outChannels));
        const bool biasFits = r_.params[5] < 0 || blockFits(r_.params[5], outChannels);
        return blockFits(r_.params[4], count) && biasFits;
    }

    bool padFits() const {
        const TensorShape& in = shape(r_.in0);
        const TensorShape& out = shape(r_.out);
        const std::int64_t rows = r_.params[0];
        const std::int64_t columns = r_.params[2];
        const std::int64_t channels = r_.params[4];
        return rows >= 0 && columns >= 0 && channels >= 0 && in.h + rows <= out.h &&
               in.w + columns <= out.w && in.c + channels <= out.c;
    }

    bool concatFits() const {
        const std::int64_t countA = elements(r_.in0);
        const std::int64_t countB = elements(r_.in1);
        if (r_.params[0] != 3) {
            return countA + countB <= elements(r_.out);
        }
        const std::int64_t pixels = countA / shape(r_.in0).c;
        const std::int64_t channelsB = shape(r_.in1).c;
        return pixels * channelsB <= countB &&
               pixels * (shape(r_.in0).c + channelsB) <= elements(r_.out);
    }

    const ModelDesc& desc_;
    const OpRecord& r_;
};

bool tablesAreSound(const ModelDesc& desc) {
    if (desc.numShapes <= 0 || desc.shapes == nullptr || desc.numOps < 0 ||
        (desc.numOps > 0 && desc.ops == nullptr) || desc.numWeights < 0 ||
        (desc.numWeights > 0 && desc.weights == nullptr)) {
        return false;
    }
    for (std::int32_t i = 0; i < desc.numShapes; ++i) {
        if (!shapeIsSound(desc.shapes[i])) {
            return false;
        }
    }
    const auto inTable = [&](std::int32_t index) { return index >= 0 && index < desc.numShapes; };
    if (desc.numOutputs < 1 || !inTable(desc.input) || !inTable(desc.output0)) {
        return false;
    }
    return desc.numOutputs < 2 || inTable(desc.output1);
}

bool isAssigned(std::int32_t opcode) {
    return opcode >= static_cast<std::int32_t>(OpCode::Conv2D) &&
           opcode <= static_cast<std::int32_t>(OpCode::TransposeConv);
}

} // namespace

bool isWellFormed(const ModelDesc& desc) {
    if (!tablesAreSound(desc)) {
        return false;
    }
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        const OpRecord& record = desc.ops[i];
        if (isAssigned(record.opcode) && !OpChecker(desc, record).check()) {
            return false;
        }
    }
    return true;
}

} // namespace fx
