/*
 * Checks a model descriptor before it is run and words the first broken rule as text. The tables
 * come first, because the op checks index the shape table without testing the pointer or the
 * dimensions again. Then each record with an assigned opcode gets an OpChecker, which tests tensor
 * indices before it reads shapes and compares element counts, channels and weight ranges. Counts
 * are computed in 64 bits with saturation, so a huge dimension shows up as too large instead of
 * wrapping to a small number.
 */
#include "fx/nn/validate.h"

#include "fx/nn/op_params.h"

#include <cstdint>
#include <limits>

namespace fx {
namespace {

// Holding each tensor to this count also keeps the 64-bit sums and products of the concat check
// from overflowing.
constexpr std::int64_t kMaxElements = std::numeric_limits<std::int32_t>::max();

// Product that saturates instead of overflowing; both factors are >= 0.
std::int64_t cappedProduct(std::int64_t a, std::int64_t b) {
    // A product that reaches the cap stays there when multiplied by further positive factors. For
    // 65536 in all four dimensions the inner products are 2^32 each, and the outer one would be
    // 2^64 but gives 2^62, still far above kMaxElements.
    constexpr std::int64_t cap = std::int64_t{1} << 62;
    // Dividing the cap tells whether the product would pass it without computing that product; the
    // test of b keeps the division from hitting zero.
    if (b != 0 && a > cap / b) {
        return cap;
    }
    return a * b;
}

std::int64_t elementsOf(const TensorShape& s) {
    return cappedProduct(cappedProduct(s.n, s.h), cappedProduct(s.w, s.c));
}

bool shapeIsSound(const TensorShape& s) {
    // The sign tests stand first so that elementsOf() sees positive factors only, as
    // cappedProduct() requires.
    return s.n > 0 && s.h > 0 && s.w > 0 && s.c > 0 && elementsOf(s) <= kMaxElements;
}

// The rules one op's kernel relies on; each check answers the rule it
// breaks, or nullptr.
class OpChecker {
public:
    OpChecker(const ModelDesc& desc, const OpRecord& record) : desc_(desc), r_(record) {}

    const char* fault() const {
        if (!tensor(r_.in0) || !tensor(r_.out)) {
            return "a tensor index lies outside the shape table";
        }
        // A kernel may write before it has read everything: transposeConv fills the whole output
        // with the bias first, which would wipe a shared input.
        if (r_.out == r_.in0) {
            return "it writes its own input";
        }
        // Every index is checked before any rule below reads a shape.
        if (const char* fault = secondInput()) {
            return fault;
        }
        switch (static_cast<OpCode>(r_.opcode)) {
        case OpCode::Conv2D:
        case OpCode::TransposeConv:
            return first(window(ConvParams::of(r_).window), blocks(shape(r_.in0).c));
        case OpCode::DepthwiseConv2D:
            // A depthwise filter covers a single input channel, so its block is sized with 1
            // instead of the input's channel count.
            return first(window(ConvParams::of(r_).window), sameChannels(), blocks(1));
        case OpCode::HardSwish:
        case OpCode::Relu:
        case OpCode::Relu6:
        case OpCode::Sigmoid:
            // Only the totals have to agree, not the dimensions: 1 x 4 x 4 x 8 and 1 x 8 x 8 x 2
            // both hold 128 elements.
            return elements(r_.in0) == elements(r_.out)
                       ? nullptr
                       : "input and output hold different numbers of elements";
        // An index taken mod C stays below C, so C elements are enough for an operand that is not
        // full-size.
        case OpCode::Add:
        case OpCode::Mul:
            // Full-size operands read element i, others element i mod C.
            return elements(r_.in0) >= shape(r_.out).c && elements(r_.in1) >= shape(r_.out).c
                       ? nullptr
                       : "an operand holds fewer elements than the output has channels";
        case OpCode::GlobalAvgPool:
            return elements(r_.out) >= shape(r_.in0).c
                       ? nullptr
                       : "the output holds fewer elements than the input has channels";
        case OpCode::AvgPool:
        case OpCode::MaxPool:
            return first(window(PoolParams::of(r_).window), sameChannels());
        case OpCode::Resize:
            // Heights and widths may differ freely, since the kernels clamp source rows and
            // columns into the input. Channels must match because pixels are addressed in both
            // tensors with the input's count.
            return sameChannels();
        case OpCode::Pad:
            return padFits();
        case OpCode::Reshape:
            return nullptr;
        case OpCode::Concat:
            return concatFits();
        }
        return nullptr;
    }

private:
    // The first fault of several checks. All of them run, so each must be
    // safe whatever the others find.
    static const char* first(const char* a, const char* b, const char* c = nullptr) {
        // The leftmost fault wins, so a zero stride is reported ahead of a misplaced weight block.
        return a != nullptr ? a : b != nullptr ? b : c;
    }

    bool tensor(std::int32_t index) const { return index >= 0 && index < desc_.numShapes; }
    // Does no range check of its own; the index must have passed tensor() first.
    const TensorShape& shape(std::int32_t index) const { return desc_.shapes[index]; }
    std::int64_t elements(std::int32_t index) const { return elementsOf(shape(index)); }

    // Only Add, Mul and Concat read a second input.
    const char* secondInput() const {
        const auto code = static_cast<OpCode>(r_.opcode);
        // For other opcodes in1 is ignored, whatever value it holds.
        if (code != OpCode::Add && code != OpCode::Mul && code != OpCode::Concat) {
            return nullptr;
        }
        if (!tensor(r_.in1)) {
            return "the second input lies outside the shape table";
        }
        return r_.out == r_.in1 ? "it writes its second input" : nullptr;
    }

    static const char* window(const WindowParams& w) {
        return w.strideW > 0 && w.strideH > 0 && w.kernelH > 0 && w.kernelW > 0
                   ? nullptr
                   : "a stride or kernel size is below 1";
    }

    const char* sameChannels() const {
        return shape(r_.in0).c == shape(r_.out).c
                   ? nullptr
                   : "input and output have different channel counts";
    }

    bool blockFits(std::int64_t offset, std::int64_t count) const {
        // Subtracting the offset avoids the sum offset + count, which could overflow for large
        // values. With 100 weights and offset 90, a count of 10 fits and 11 does not; an offset
        // beyond the table leaves a negative remainder that no positive count fits.
        return offset >= 0 && count <= std::int64_t{desc_.numWeights} - offset;
    }

    // Weight block of kH*kW*inChannels*C_out elements, bias of C_out or none.
    const char* blocks(std::int64_t inChannels) const {
        const ConvParams p = ConvParams::of(r_);
        const std::int64_t outChannels = shape(r_.out).c;
        // A 3 x 3 kernel from 8 to 16 channels needs 9 * 128 = 1152 weights; the depthwise form
        // with 16 outputs needs 9 * 16 = 144.
        const std::int64_t count = cappedProduct(cappedProduct(p.window.kernelH, p.window.kernelW),
                                                 cappedProduct(inChannels, outChannels));
        if (!blockFits(p.weightOffset, count)) {
            return "the weight block lies outside the weight table";
        }
        // A negative offset means there is no bias, so only offsets from 0 up are tested. The
        // weight offset has no such exception.
        if (p.biasOffset >= 0 && !blockFits(p.biasOffset, outChannels)) {
            return "the bias lies outside the weight table";
        }
        return nullptr;
    }

    const char* padFits() const {
        const TensorShape& in = shape(r_.in0);
        const TensorShape& out = shape(r_.out);
        const PadParams p = PadParams::of(r_);
        // Widened to 64 bits so that adding a large leading amount to a dimension cannot overflow.
        const std::int64_t rows = p.rowsBefore;
        const std::int64_t columns = p.columnsBefore;
        const std::int64_t channels = p.channelsBefore;
        if (rows < 0 || columns < 0 || channels < 0) {
            return "a leading amount is negative";
        }
        // The output may be larger than the shifted input: 2 rows with 1 before them fit in 3 rows
        // or more.
        return in.h + rows <= out.h && in.w + columns <= out.w && in.c + channels <= out.c
                   ? nullptr
                   : "the padded input does not fit in the output";
    }

    const char* concatFits() const {
        const std::int64_t countA = elements(r_.in0);
        const std::int64_t countB = elements(r_.in1);
        if (!ConcatParams::of(r_).alongChannels()) {
            return countA + countB <= elements(r_.out) ? nullptr
                                                       : "the output is smaller than both inputs";
        }
        // The pixel count is n * h * w, and the division is exact because countA is a multiple of
        // the channels. For 1 x 4 x 4 x 3 joined with 5 channels, 48 / 3 = 16 pixels, so the
        // second input needs 80 elements and the output 128.
        const std::int64_t pixels = countA / shape(r_.in0).c;
        const std::int64_t channelsB = shape(r_.in1).c;
        if (pixels * channelsB > countB) {
            return "the second input has fewer pixels than the first";
        }
        return pixels * (shape(r_.in0).c + channelsB) <= elements(r_.out)
                   ? nullptr
                   : "the output is smaller than both inputs";
    }

    const ModelDesc& desc_;
    const OpRecord& r_;
};

const char* tablesFault(const ModelDesc& desc) {
    if (desc.numShapes <= 0 || desc.shapes == nullptr) {
        return "the shape table is empty or missing";
    }
    // A null pointer is accepted when the count is zero, here and for the weights.
    if (desc.numOps < 0 || (desc.numOps > 0 && desc.ops == nullptr)) {
        return "the op table is missing or has a negative count";
    }
    if (desc.numWeights < 0 || (desc.numWeights > 0 && desc.weights == nullptr)) {
        return "the weight table is missing or has a negative count";
    }
    // Covers the whole table, including shapes that no op refers to, so later checks can divide by
    // a channel count.
    for (std::int32_t i = 0; i < desc.numShapes; ++i) {
        if (!shapeIsSound(desc.shapes[i])) {
            return "a tensor has a dimension below 1 or more than 2^31 - 1 elements";
        }
    }
    const auto inTable = [&](std::int32_t index) { return index >= 0 && index < desc.numShapes; };
    if (desc.numOutputs < 1) {
        return "it has no outputs";
    }
    // output1 counts only when there are at least two outputs; otherwise its value is ignored.
    if (!inTable(desc.input) || !inTable(desc.output0) ||
        (desc.numOutputs >= 2 && !inTable(desc.output1))) {
        return "an input or output tensor lies outside the shape table";
    }
    return nullptr;
}

bool isAssigned(std::int32_t opcode) {
    // Relies on Conv2D and TransposeConv being the lowest and highest opcodes. An opcode added
    // outside that range would be skipped by findModelFault() until these bounds move.
    return opcode >= static_cast<std::int32_t>(OpCode::Conv2D) &&
           opcode <= static_cast<std::int32_t>(OpCode::TransposeConv);
}

} // namespace

std::string findModelFault(const ModelDesc& desc) {
    if (const char* fault = tablesFault(desc)) {
        return fault;
    }
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        const OpRecord& record = desc.ops[i];
        if (!isAssigned(record.opcode)) {
            continue;
        }
        if (const char* fault = OpChecker(desc, record).fault()) {
            return "op " + std::to_string(i) + " (" + opcodeName(record.opcode) + "): " + fault;
        }
    }
    return {};
}

} // namespace fx
