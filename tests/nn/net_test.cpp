// Covers: fx/nn/net.cpp, fx/nn/validate.cpp.
// Loading, running and the output rules of a whole network.

#include "model_builder.h"
#include "op_case.h"
#include "synthetic_model.h"

#include "fx/nn/net.h"
#include "fx/nn/op_params.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace fx::test {
namespace {

std::vector<float> asVector(const AlignedFloats& values) {
    return {values.begin(), values.end()};
}

// tensorIndex only supplies the length, so it must be the tensor that output k is bound to; a
// larger one would read past the buffer.
std::vector<float> outputValues(const Net& net, int k, std::int32_t tensorIndex) {
    const float* data = net.output(k);
    return std::vector<float>(data, data + elementCount(net.shape(tensorIndex)));
}

// The network must be loaded first, since input() is null on an empty one and the copy would write
// through it.
void fillInput(Net& net) {
    std::copy(SyntheticModel::input().begin(), SyntheticModel::input().end(), net.input());
}

class SyntheticNetTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests below can use net
    // without checking the load again.
    void SetUp() override { ASSERT_TRUE(net.load(model.desc())); }
    SyntheticModel model;
    Net net;
};

TEST_F(SyntheticNetTest, RunsEndToEndWithTwoOutputs) {
    fillInput(net);
    net.run();
    // The two outputs must be separate buffers. With a single output both indices answer the same
    // one, as NetOutputs checks.
    EXPECT_NE(net.output(0), net.output(1));
    expectSameBits(outputValues(net, 0, 6), SyntheticModel::expectedOutput0());
    expectSameBits(outputValues(net, 1, 3), SyntheticModel::expectedOutput1());
    EXPECT_EQ(net.outputIndex0(), 6);
    EXPECT_EQ(net.outputIndex1(), 3);
}

TEST_F(SyntheticNetTest, KeepsUnassignedOpcodeAsAnOpThatDoesNothing) {
    fillInput(net);
    net.run();
    // An assertion rather than an expectation, because the next lines index op 6.
    ASSERT_EQ(net.ops().size(), 7u);
    EXPECT_EQ(net.ops()[6].record.opcode, 0);
    EXPECT_TRUE(net.ops()[6].weights.empty());
    EXPECT_TRUE(net.ops()[6].bias.empty());
    // Tensor 7 still holds the zeros from loading, which shows that the run wrote nothing there.
    const float* untouched = net.tensor(7);
    EXPECT_TRUE(std::all_of(untouched, untouched + 4, [](float v) { return v == 0.0f; }));
}

// Vector loads of whole cache lines depend on it.
TEST_F(SyntheticNetTest, TensorsAndWeightsStartOnACacheLine) {
    // 64 bytes is the cache line size assumed here, or sixteen floats.
    const auto aligned = [](const float* p) {
        return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
    };
    for (std::int32_t t = 0; t < net.tensorCount(); ++t) {
        EXPECT_TRUE(aligned(net.tensor(t))) << "tensor " << t;
    }
    // Op 0 has no bias in the descriptor, yet its zero-filled bias must be aligned like any other
    // block.
    EXPECT_TRUE(aligned(net.ops()[0].weights.data()));
    EXPECT_TRUE(aligned(net.ops()[0].bias.data()));
}

TEST_F(SyntheticNetTest, ReadsWeightsAtAnOddOffsetAndZeroesAMissingBias) {
    // Offsets count 16-bit halves, so an odd one lies off a 4-byte boundary whenever the table
    // starts on one. This guards the premise: if the model's layout changed to an even offset, the
    // test would no longer cover that case.
    EXPECT_EQ(model.convWeightOffset % 2, 1);
    const Op& conv = net.ops()[0];
    EXPECT_EQ(asVector(conv.weights), std::vector<float>({1, -1, 1, 2, 0.5f, 0}));
    // A missing bias is stored as explicit zeros, while op 4 keeps the pair it was given. An op
    // without weights, such as op 1, keeps an empty block.
    EXPECT_EQ(asVector(conv.bias), std::vector<float>({0, 0}));
    EXPECT_EQ(asVector(net.ops()[4].bias), std::vector<float>({1, -1}));
    EXPECT_TRUE(net.ops()[1].weights.empty());
}

TEST_F(SyntheticNetTest, RunsOnZerosBeforeTheInputIsWritten) {
    net.run();
    // With zeros as input only the model's constants show. The repeated 1, -1 matches the bias
    // pair of op 4.
    expectSameBits(outputValues(net, 0, 6), {1, -1, 1, -1, 1, -1, 1, -1});
    expectSameBits(outputValues(net, 1, 3), {0, 0});
}

TEST_F(SyntheticNetTest, RepeatedRunsGiveIdenticalBits) {
    fillInput(net);
    net.run();
    // A copy is needed, because the second run may overwrite the buffer that output(0) points at.
    const std::vector<float> first = outputValues(net, 0, 6);
    net.run();
    // memcmp is stricter than float equality: it tells +0 from -0 and accepts a NaN only if its
    // bits repeat.
    EXPECT_EQ(std::memcmp(first.data(), net.output(0), first.size() * sizeof(float)), 0);
}

// Runs the network first so that its tensors hold leftovers, then requires a second load to match
// a newly built Net in shapes, ops and indices, with all tensors back at zero.
TEST_F(SyntheticNetTest, LoadingAgainRestoresTheFreshState) {
    fillInput(net);
    net.run();
    ASSERT_TRUE(net.load(model.desc()));

    Net fresh;
    ASSERT_TRUE(fresh.load(model.desc()));
    ASSERT_EQ(net.tensorCount(), fresh.tensorCount());
    for (std::int32_t t = 0; t < net.tensorCount(); ++t) {
        // This stops at a mismatch, as the shape decides how many floats are read next.
        ASSERT_EQ(net.shape(t), fresh.shape(t));
        const std::size_t count = elementCount(net.shape(t));
        EXPECT_TRUE(
            std::all_of(net.tensor(t), net.tensor(t) + count, [](float v) { return v == 0.0f; }))
            << "tensor " << t;
    }
    ASSERT_EQ(net.ops().size(), fresh.ops().size());
    for (std::size_t i = 0; i < net.ops().size(); ++i) {
        EXPECT_EQ(std::memcmp(&net.ops()[i].record, &fresh.ops()[i].record, sizeof(OpRecord)), 0);
        EXPECT_EQ(net.ops()[i].weights, fresh.ops()[i].weights);
        EXPECT_EQ(net.ops()[i].bias, fresh.ops()[i].bias);
    }
    EXPECT_EQ(net.inputIndex(), fresh.inputIndex());
    EXPECT_EQ(net.outputIndex0(), fresh.outputIndex0());
    EXPECT_EQ(net.outputIndex1(), fresh.outputIndex1());
}

TEST(NetOutputs, OneOutputAnswersTheSameBufferWhateverOutput1Holds) {
    SyntheticModel model;
    // With numOutputs at 1 the second index must be ignored: -1 is negative, 3 is a valid but
    // different tensor, and 1000 lies outside the table. In all three cases output 1 falls back to
    // tensor 6.
    for (std::int32_t output1 : {-1, 3, 1000}) {
        Net net;
        ASSERT_TRUE(net.load(model.builder.desc(0, 6, output1, 1)));
        EXPECT_EQ(net.output(1), net.output(0));
        EXPECT_EQ(net.outputIndex1(), 6);
        EXPECT_EQ(net.output(2), nullptr);
    }
}

TEST(NetEmpty, AnswersNothingAndRunsNothing) {
    Net net;
    EXPECT_FALSE(net.loaded());
    EXPECT_EQ(net.input(), nullptr);
    EXPECT_EQ(net.output(0), nullptr);
    EXPECT_EQ(net.shape(0), TensorShape{});
    EXPECT_EQ(net.tensor(0), nullptr);
    // There is no result to check; the call passes by returning without touching the absent
    // buffers.
    net.run();
}

TEST(NetShape, AnswersZerosOutsideTheTable) {
    SyntheticModel model;
    Net net;
    ASSERT_TRUE(net.load(model.desc()));
    EXPECT_TRUE(net.loaded());
    EXPECT_EQ(net.shape(0), (TensorShape{1, 2, 2, 3}));
    // The model has eight tensors, 0 to 7, so 8 is the first index past the end, and -1 tests the
    // lower bound of the signed index.
    EXPECT_EQ(net.shape(8), TensorShape{});
    EXPECT_EQ(net.shape(-1), TensorShape{});
    EXPECT_EQ(net.tensor(8), nullptr);
}

TEST(NetLoad, AcceptsUnassignedOpcodesWhateverTheirWords) {
    SyntheticModel model;
    // None of -5, 99 and 1234 is a valid tensor index. Loading must not apply the index rules to
    // an opcode it does not know.
    model.builder.addOp(
        makeRecord(static_cast<OpCode>(17), -5, 99, 1234, {-1, -1, -1, -1, -9, -9}));
    // This record reads and writes tensor 0, which would get a known op refused for writing its
    // own input.
    model.builder.addOp(makeRecord(static_cast<OpCode>(-3), 0, 0, 0));
    Net net;
    ASSERT_TRUE(net.load(model.desc()));
    fillInput(net);
    net.run();
    expectSameBits(outputValues(net, 0, 6), SyntheticModel::expectedOutput0());
}

// One corruption of the synthetic descriptor: an edit of its tables (which may
// append tensors and ops) and then of the descriptor record.
struct Corruption {
    // Used as the test name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    // Plain function pointers, so the lambdas in the table must not capture anything. This edit
    // runs before the descriptor is taken and editDesc after it, so one can change table contents
    // and the other the pointers, counts and indices.
    void (*editTables)(ModelBuilder&);
    void (*editDesc)(ModelDesc&);
    // What the refusal says: the table or op and the rule it breaks.
    std::string fault;
};

// Names the case in failure output; without it GoogleTest would print the raw bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

// The test calls both edits unconditionally, so a case that needs just one passes a function that
// does nothing instead of a null pointer.
void noTableEdit(ModelBuilder&) {}
void noDescEdit(ModelDesc&) {}

// Rewrites a weighted op's parameter words through their names.
template <typename Edit> void editConv(OpRecord& record, Edit edit) {
    // Decodes the words, lets the edit change named fields and encodes them again, so the cases
    // need not know the word order. The record must belong to an op that uses ConvParams, such as
    // op 0 or op 4.
    ConvParams params = ConvParams::of(record);
    edit(params);
    const ParamWords words = params.words();
    std::copy(words.begin(), words.end(), record.params);
}

// Appends an op from `in0` into a new tensor of shape `out`.
void appendOp(ModelBuilder& b, OpCode code, TensorShape out,
              std::array<std::int32_t, 8> params = {}, std::int32_t in0 = 0,
              std::int32_t in1 = -1) {
    // The model has 8 tensors and 7 ops, so the new tensor is 8 and the new op is 7, hence "op 7"
    // in the expected faults. By default the op reads tensor 0, of shape {1, 2, 2, 3}, and has no
    // second input.
    const std::int32_t target = b.addTensor(out);
    b.addOp(makeRecord(code, in0, in1, target, params));
}

// Each case changes either the tables or the descriptor, and the other edit does nothing. The
// fault text is compared in full, so a case fails if the load is refused for a different reason
// than the one intended. Cases that append an op leave the original seven valid, which lets
// loading get as far as the new one.
const std::vector<Corruption>& corruptions() {
    static const std::vector<Corruption> all = {
        {"InputPastTable", noTableEdit, [](ModelDesc& d) { d.input = d.numShapes; },
         "an input or output tensor lies outside the shape table"},
        {"NegativeOutput0", noTableEdit, [](ModelDesc& d) { d.output0 = -1; },
         "an input or output tensor lies outside the shape table"},
        {"SecondOutputPastTable", noTableEdit, [](ModelDesc& d) { d.output1 = 8; },
         "an input or output tensor lies outside the shape table"},
        {"NoOutputs", noTableEdit, [](ModelDesc& d) { d.numOutputs = 0; }, "it has no outputs"},
        {"NegativeShapeCount", noTableEdit, [](ModelDesc& d) { d.numShapes = -1; },
         "the shape table is empty or missing"},
        {"NoShapes", noTableEdit, [](ModelDesc& d) { d.numShapes = 0; },
         "the shape table is empty or missing"},
        {"NullShapeTable", noTableEdit, [](ModelDesc& d) { d.shapes = nullptr; },
         "the shape table is empty or missing"},
        {"NullOpTable", noTableEdit, [](ModelDesc& d) { d.ops = nullptr; },
         "the op table is missing or has a negative count"},
        {"NegativeOpCount", noTableEdit, [](ModelDesc& d) { d.numOps = -2; },
         "the op table is missing or has a negative count"},
        {"NullWeightArray", noTableEdit, [](ModelDesc& d) { d.weights = nullptr; },
         "the weight table is missing or has a negative count"},
        {"NegativeWeightCount", noTableEdit, [](ModelDesc& d) { d.numWeights = -1; },
         "the weight table is missing or has a negative count"},
        {"WeightCountTooShort", noTableEdit, [](ModelDesc& d) { d.numWeights -= 1; },
         "op 4 (DepthwiseConv2D): the bias lies outside the weight table"},
        {"ZeroDimension", [](ModelBuilder& b) { b.shapes[2].w = 0; }, noDescEdit,
         "a tensor has a dimension below 1 or more than 2^31 - 1 elements"},
        {"NegativeDimension", [](ModelBuilder& b) { b.shapes[1].c = -2; }, noDescEdit,
         "a tensor has a dimension below 1 or more than 2^31 - 1 elements"},
        {"ElementCountOverflow",
         [](ModelBuilder& b) {
             // Each dimension is positive, but the product is 2^34, which wraps to 0 in 32 bits.
             // The limit must therefore be checked in wider arithmetic.
             b.shapes[7] = {1, 65536, 65536, 4};
         },
         noDescEdit, "a tensor has a dimension below 1 or more than 2^31 - 1 elements"},
        {"OpInputPastTable", [](ModelBuilder& b) { b.ops[1].in0 = 50; }, noDescEdit,
         "op 1 (Relu): a tensor index lies outside the shape table"},
        {"OpOutputNegative", [](ModelBuilder& b) { b.ops[1].out = -1; }, noDescEdit,
         "op 1 (Relu): a tensor index lies outside the shape table"},
        {"MulSecondInputMissing", [](ModelBuilder& b) { b.ops[3].in1 = -1; }, noDescEdit,
         "op 3 (Mul): the second input lies outside the shape table"},
        {"OpWritesItsOwnInput", [](ModelBuilder& b) { b.ops[1].out = b.ops[1].in0; }, noDescEdit,
         "op 1 (Relu): it writes its own input"},
        {"MulWritesItsSecondInput", [](ModelBuilder& b) { b.ops[3].out = b.ops[3].in1; },
         noDescEdit, "op 3 (Mul): it writes its second input"},
        {"NegativeWeightOffset",
         [](ModelBuilder& b) { editConv(b.ops[0], [](ConvParams& p) { p.weightOffset = -1; }); },
         noDescEdit, "op 0 (Conv2D): the weight block lies outside the weight table"},
        {"WeightBlockPastEnd",
         [](ModelBuilder& b) {
             const auto end = static_cast<std::int32_t>(b.halves.size());
             // Only two halves remain from this offset, while the block of op 0 needs six.
             editConv(b.ops[0], [&](ConvParams& p) { p.weightOffset = end - 2; });
         },
         noDescEdit, "op 0 (Conv2D): the weight block lies outside the weight table"},
        {"BiasBlockPastEnd",
         [](ModelBuilder& b) {
             const auto end = static_cast<std::int32_t>(b.halves.size());
             // The bias of op 4 has two values and only one half remains.
             editConv(b.ops[4], [&](ConvParams& p) { p.biasOffset = end - 1; });
         },
         noDescEdit, "op 4 (DepthwiseConv2D): the bias lies outside the weight table"},
        {"WeightCountOverflow",
         [](ModelBuilder& b) {
             editConv(b.ops[0], [](ConvParams& p) {
                 // The kernel area alone is 2^60, which is 0 in 32 bits, so a count kept in 32
                 // bits would seem to fit.
                 p.window.kernelH = 1 << 30;
                 p.window.kernelW = 1 << 30;
             });
         },
         noDescEdit, "op 0 (Conv2D): the weight block lies outside the weight table"},
        {"ZeroStride",
         [](ModelBuilder& b) { editConv(b.ops[4], [](ConvParams& p) { p.window.strideH = 0; }); },
         noDescEdit, "op 4 (DepthwiseConv2D): a stride or kernel size is below 1"},
        {"ZeroKernel",
         [](ModelBuilder& b) { editConv(b.ops[4], [](ConvParams& p) { p.window.kernelW = 0; }); },
         noDescEdit, "op 4 (DepthwiseConv2D): a stride or kernel size is below 1"},
        {"DepthwiseChannelMismatch",
         [](ModelBuilder& b) {
             // The input has 3 channels and the output 4.
             appendOp(b, OpCode::DepthwiseConv2D, {1, 2, 2, 4}, {1, 1, 0, 0, 0, -1, 1, 1});
         },
         noDescEdit, "op 7 (DepthwiseConv2D): input and output have different channel counts"},
        {"TransposeWeightsPastEnd",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::TransposeConv, {1, 4, 4, 2}, {2, 2, 1, 0, 10, -1, 2, 2});
         },
         noDescEdit, "op 7 (TransposeConv): the weight block lies outside the weight table"},
        {"UnaryElementCountMismatch",
         [](ModelBuilder& b) {
             // The input holds 2 * 2 * 3 = 12 elements and the output 5.
             appendOp(b, OpCode::Sigmoid, {1, 1, 1, 5});
         },
         noDescEdit, "op 7 (Sigmoid): input and output hold different numbers of elements"},
        {"BroadcastOperandShorterThanChannels",
         [](ModelBuilder& b) {
             // Tensor 3 holds two elements, too few to give one to each of the output's three
             // channels.
             appendOp(b, OpCode::Add, {1, 2, 2, 3}, {}, 0, 3);
         },
         noDescEdit, "op 7 (Add): an operand holds fewer elements than the output has channels"},
        {"GlobalAvgPoolOutputShorterThanChannels",
         [](ModelBuilder& b) {
             // Pooling gives one average per channel, so three input channels do not fit in two
             // elements.
             appendOp(b, OpCode::GlobalAvgPool, {1, 1, 1, 2});
         },
         noDescEdit,
         "op 7 (GlobalAvgPool): the output holds fewer elements than the input has channels"},
        {"PoolChannelMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::MaxPool, {1, 1, 1, 2}, {2, 2, 1, 0, 0, 0, 2, 2});
         },
         noDescEdit, "op 7 (MaxPool): input and output have different channel counts"},
        {"ResizeChannelMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Resize, {1, 4, 4, 2}, {0, 1, 0});
         },
         noDescEdit, "op 7 (Resize): input and output have different channel counts"},
        {"PadPastOutputRows",
         [](ModelBuilder& b) {
             // One leading row plus the two input rows makes three, and the output has two.
             appendOp(b, OpCode::Pad, {1, 2, 2, 3}, {1, 0, 0, 0, 0, 0});
         },
         noDescEdit, "op 7 (Pad): the padded input does not fit in the output"},
        {"PadNegativeChannelOffset",
         [](ModelBuilder& b) {
             // Shifted by -1, the three input channels would end at 2, within the output's 4. The
             // size rule alone would let this pass, so the sign needs its own check.
             appendOp(b, OpCode::Pad, {1, 2, 2, 4}, {0, 0, 0, 0, -1, 2});
         },
         noDescEdit, "op 7 (Pad): a leading amount is negative"},
        {"ChannelConcatOutputTooSmall",
         [](ModelBuilder& b) {
             // Axis 3 is the channel axis. Joining tensor 0 to itself needs 3 + 3 = 6 channels and
             // the output has 5.
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, 0);
         },
         noDescEdit, "op 7 (Concat): the output is smaller than both inputs"},
        {"ChannelConcatSecondInputTooShort",
         [](ModelBuilder& b) {
             // Tensor 3 has two elements in total, so it cannot supply a value for each of the
             // four pixels of tensor 0.
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, 3);
         },
         noDescEdit, "op 7 (Concat): the second input has fewer pixels than the first"},
        {"ConcatSecondInputMissing",
         [](ModelBuilder& b) {
             // A second input of -1 is accepted for one-input ops such as Sigmoid above, but
             // Concat must have a real one.
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, -1);
         },
         noDescEdit, "op 7 (Concat): the second input lies outside the shape table"},
        {"ConcatSecondInputPastTable",
         [](ModelBuilder& b) {
             // The upper bound needs its own case, since a check for negative indices alone would
             // let 1000 through.
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, 1000);
         },
         noDescEdit, "op 7 (Concat): the second input lies outside the shape table"},
        {"AddSecondInputPastTable",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Add, {1, 2, 2, 3}, {}, 0, 1000);
         },
         noDescEdit, "op 7 (Add): the second input lies outside the shape table"},
        {"FlatConcatOutputTooSmall",
         [](ModelBuilder& b) {
             // Joining along axis 1 needs 12 + 12 = 24 elements, one more than the output holds.
             appendOp(b, OpCode::Concat, {1, 1, 23, 1}, {1}, 0, 0);
         },
         noDescEdit, "op 7 (Concat): the output is smaller than both inputs"},
    };
    return all;
}

class CorruptDescriptorTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptDescriptorTest, IsRefusedAndLeavesTheNetworkEmpty) {
    // A new model for each case keeps one corruption from leaking into the next.
    SyntheticModel model;
    GetParam().editTables(model.builder);
    // Taken after the table edits, since appending can move the vectors and change the counts that
    // the descriptor records.
    ModelDesc desc = model.desc();
    GetParam().editDesc(desc);

    Net net;
    // A valid network is loaded first, so the checks below prove that a refused load clears it
    // rather than leaving the old one in place. The temporary model lives until the end of this
    // statement, which covers the load.
    ASSERT_TRUE(net.load(SyntheticModel().desc()));
    EXPECT_FALSE(net.load(desc));
    EXPECT_EQ(net.loadFault(), GetParam().fault);
    EXPECT_FALSE(net.loaded());
    EXPECT_EQ(net.tensorCount(), 0);
    EXPECT_EQ(net.input(), nullptr);
    EXPECT_EQ(net.output(0), nullptr);
    // Running after a refusal must be as harmless as running a Net that was never loaded.
    net.run();
}

INSTANTIATE_TEST_SUITE_P(Descriptors, CorruptDescriptorTest, ::testing::ValuesIn(corruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& p) {
                             return p.param.name;
                         });

} // namespace
} // namespace fx::test
