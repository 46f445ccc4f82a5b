// Loading, running and the output rules of a whole network.

#include "model_builder.h"
#include "op_case.h"
#include "synthetic_model.h"

#include "fx/nn/net.h"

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

std::vector<float> outputValues(const Net& net, int k, std::int32_t tensorIndex) {
    const float* data = net.output(k);
    return std::vector<float>(data, data + elementCount(net.shape(tensorIndex)));
}

void fillInput(Net& net) {
    std::copy(SyntheticModel::input().begin(), SyntheticModel::input().end(), net.input());
}

class SyntheticNetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(net.load(model.desc())); }
    SyntheticModel model;
    Net net;
};

TEST_F(SyntheticNetTest, RunsEndToEndWithTwoOutputs) {
    fillInput(net);
    net.run();
    EXPECT_NE(net.output(0), net.output(1));
    expectSameBits(outputValues(net, 0, 6), SyntheticModel::expectedOutput0());
    expectSameBits(outputValues(net, 1, 3), SyntheticModel::expectedOutput1());
    EXPECT_EQ(net.outputIndex0(), 6);
    EXPECT_EQ(net.outputIndex1(), 3);
}

TEST_F(SyntheticNetTest, KeepsUnassignedOpcodeAsAnOpThatDoesNothing) {
    fillInput(net);
    net.run();
    ASSERT_EQ(net.ops().size(), 7u);
    EXPECT_EQ(net.ops()[6].record.opcode, 0);
    EXPECT_TRUE(net.ops()[6].weights.empty());
    EXPECT_TRUE(net.ops()[6].bias.empty());
    const float* untouched = net.tensor(7);
    EXPECT_TRUE(std::all_of(untouched, untouched + 4, [](float v) { return v == 0.0f; }));
}

// Vector loads of whole cache lines depend on it.
TEST_F(SyntheticNetTest, TensorsAndWeightsStartOnACacheLine) {
    const auto aligned = [](const float* p) {
        return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
    };
    for (std::int32_t t = 0; t < net.tensorCount(); ++t) {
        EXPECT_TRUE(aligned(net.tensor(t))) << "tensor " << t;
    }
    EXPECT_TRUE(aligned(net.ops()[0].weights.data()));
    EXPECT_TRUE(aligned(net.ops()[0].bias.data()));
}

TEST_F(SyntheticNetTest, ReadsWeightsAtAnOddOffsetAndZeroesAMissingBias) {
    EXPECT_EQ(model.convWeightOffset % 2, 1);
    const Op& conv = net.ops()[0];
    EXPECT_EQ(asVector(conv.weights), std::vector<float>({1, -1, 1, 2, 0.5f, 0}));
    EXPECT_EQ(asVector(conv.bias), std::vector<float>({0, 0}));
    EXPECT_EQ(asVector(net.ops()[4].bias), std::vector<float>({1, -1}));
    EXPECT_TRUE(net.ops()[1].weights.empty());
}

TEST_F(SyntheticNetTest, RunsOnZerosBeforeTheInputIsWritten) {
    net.run();
    expectSameBits(outputValues(net, 0, 6), {1, -1, 1, -1, 1, -1, 1, -1});
    expectSameBits(outputValues(net, 1, 3), {0, 0});
}

TEST_F(SyntheticNetTest, RepeatedRunsGiveIdenticalBits) {
    fillInput(net);
    net.run();
    const std::vector<float> first = outputValues(net, 0, 6);
    net.run();
    EXPECT_EQ(std::memcmp(first.data(), net.output(0), first.size() * sizeof(float)), 0);
}

TEST_F(SyntheticNetTest, LoadingAgainRestoresTheFreshState) {
    fillInput(net);
    net.run();
    ASSERT_TRUE(net.load(model.desc()));

    Net fresh;
    ASSERT_TRUE(fresh.load(model.desc()));
    ASSERT_EQ(net.tensorCount(), fresh.tensorCount());
    for (std::int32_t t = 0; t < net.tensorCount(); ++t) {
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
    net.run();
}

TEST(NetShape, AnswersZerosOutsideTheTable) {
    SyntheticModel model;
    Net net;
    ASSERT_TRUE(net.load(model.desc()));
    EXPECT_TRUE(net.loaded());
    EXPECT_EQ(net.shape(0), (TensorShape{1, 2, 2, 3}));
    EXPECT_EQ(net.shape(8), TensorShape{});
    EXPECT_EQ(net.shape(-1), TensorShape{});
    EXPECT_EQ(net.tensor(8), nullptr);
}

TEST(NetLoad, AcceptsUnassignedOpcodesWhateverTheirWords) {
    SyntheticModel model;
    model.builder.addOp(
        makeRecord(static_cast<OpCode>(17), -5, 99, 1234, {-1, -1, -1, -1, -9, -9}));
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
    std::string name;
    void (*editTables)(ModelBuilder&);
    void (*editDesc)(ModelDesc&);
};

void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

void noTableEdit(ModelBuilder&) {}
void noDescEdit(ModelDesc&) {}

// Appends an op from `in0` into a new tensor of shape `out`.
void appendOp(ModelBuilder& b, OpCode code, TensorShape out,
              std::array<std::int32_t, 8> params = {}, std::int32_t in0 = 0,
              std::int32_t in1 = -1) {
    const std::int32_t target = b.addTensor(out);
    b.addOp(makeRecord(code, in0, in1, target, params));
}

const std::vector<Corruption>& corruptions() {
    static const std::vector<Corruption> all = {
        {"InputPastTable", noTableEdit, [](ModelDesc& d) { d.input = d.numShapes; }},
        {"NegativeOutput0", noTableEdit, [](ModelDesc& d) { d.output0 = -1; }},
        {"SecondOutputPastTable", noTableEdit, [](ModelDesc& d) { d.output1 = 8; }},
        {"NoOutputs", noTableEdit, [](ModelDesc& d) { d.numOutputs = 0; }},
        {"NegativeShapeCount", noTableEdit, [](ModelDesc& d) { d.numShapes = -1; }},
        {"NoShapes", noTableEdit, [](ModelDesc& d) { d.numShapes = 0; }},
        {"NullShapeTable", noTableEdit, [](ModelDesc& d) { d.shapes = nullptr; }},
        {"NullOpTable", noTableEdit, [](ModelDesc& d) { d.ops = nullptr; }},
        {"NegativeOpCount", noTableEdit, [](ModelDesc& d) { d.numOps = -2; }},
        {"NullWeightArray", noTableEdit, [](ModelDesc& d) { d.weights = nullptr; }},
        {"NegativeWeightCount", noTableEdit, [](ModelDesc& d) { d.numWeights = -1; }},
        {"WeightCountTooShort", noTableEdit, [](ModelDesc& d) { d.numWeights -= 1; }},
        {"ZeroDimension", [](ModelBuilder& b) { b.shapes[2].w = 0; }, noDescEdit},
        {"NegativeDimension", [](ModelBuilder& b) { b.shapes[1].c = -2; }, noDescEdit},
        {"ElementCountOverflow",
         [](ModelBuilder& b) {
             b.shapes[7] = {1, 65536, 65536, 4};
         },
         noDescEdit},
        {"OpInputPastTable", [](ModelBuilder& b) { b.ops[1].in0 = 50; }, noDescEdit},
        {"OpOutputNegative", [](ModelBuilder& b) { b.ops[1].out = -1; }, noDescEdit},
        {"MulSecondInputMissing", [](ModelBuilder& b) { b.ops[3].in1 = -1; }, noDescEdit},
        {"OpWritesItsOwnInput", [](ModelBuilder& b) { b.ops[1].out = b.ops[1].in0; }, noDescEdit},
        {"MulWritesItsSecondInput", [](ModelBuilder& b) { b.ops[3].out = b.ops[3].in1; },
         noDescEdit},
        {"NegativeWeightOffset", [](ModelBuilder& b) { b.ops[0].params[4] = -1; }, noDescEdit},
        {"WeightBlockPastEnd",
         [](ModelBuilder& b) {
             b.ops[0].params[4] = static_cast<std::int32_t>(b.halves.size()) - 2;
         },
         noDescEdit},
        {"BiasBlockPastEnd",
         [](ModelBuilder& b) {
             b.ops[4].params[5] = static_cast<std::int32_t>(b.halves.size()) - 1;
         },
         noDescEdit},
        {"WeightCountOverflow",
         [](ModelBuilder& b) {
             b.ops[0].params[6] = 1 << 30;
             b.ops[0].params[7] = 1 << 30;
         },
         noDescEdit},
        {"ZeroStride", [](ModelBuilder& b) { b.ops[4].params[1] = 0; }, noDescEdit},
        {"ZeroKernel", [](ModelBuilder& b) { b.ops[4].params[7] = 0; }, noDescEdit},
        {"DepthwiseChannelMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::DepthwiseConv2D, {1, 2, 2, 4}, {1, 1, 0, 0, 0, -1, 1, 1});
         },
         noDescEdit},
        {"TransposeWeightsPastEnd",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::TransposeConv, {1, 4, 4, 2}, {2, 2, 1, 0, 10, -1, 2, 2});
         },
         noDescEdit},
        {"UnaryElementCountMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Sigmoid, {1, 1, 1, 5});
         },
         noDescEdit},
        {"BroadcastOperandShorterThanChannels",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Add, {1, 2, 2, 3}, {}, 0, 3);
         },
         noDescEdit},
        {"GlobalAvgPoolOutputShorterThanChannels",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::GlobalAvgPool, {1, 1, 1, 2});
         },
         noDescEdit},
        {"PoolChannelMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::MaxPool, {1, 1, 1, 2}, {2, 2, 1, 0, 0, 0, 2, 2});
         },
         noDescEdit},
        {"ResizeChannelMismatch",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Resize, {1, 4, 4, 2}, {0, 1, 0});
         },
         noDescEdit},
        {"PadPastOutputRows",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Pad, {1, 2, 2, 3}, {1, 0, 0, 0, 0, 0});
         },
         noDescEdit},
        {"PadNegativeChannelOffset",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Pad, {1, 2, 2, 4}, {0, 0, 0, 0, -1, 2});
         },
         noDescEdit},
        {"ChannelConcatOutputTooSmall",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, 0);
         },
         noDescEdit},
        {"ChannelConcatSecondInputTooShort",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Concat, {1, 2, 2, 5}, {3}, 0, 3);
         },
         noDescEdit},
        {"FlatConcatOutputTooSmall",
         [](ModelBuilder& b) {
             appendOp(b, OpCode::Concat, {1, 1, 23, 1}, {1}, 0, 0);
         },
         noDescEdit},
    };
    return all;
}

class CorruptDescriptorTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptDescriptorTest, IsRefusedAndLeavesTheNetworkEmpty) {
    SyntheticModel model;
    GetParam().editTables(model.builder);
    ModelDesc desc = model.desc();
    GetParam().editDesc(desc);

    Net net;
    ASSERT_TRUE(net.load(SyntheticModel().desc()));
    EXPECT_FALSE(net.load(desc));
    EXPECT_FALSE(net.loaded());
    EXPECT_EQ(net.tensorCount(), 0);
    EXPECT_EQ(net.input(), nullptr);
    EXPECT_EQ(net.output(0), nullptr);
    net.run();
}

INSTANTIATE_TEST_SUITE_P(Descriptors, CorruptDescriptorTest, ::testing::ValuesIn(corruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& p) {
                             return p.param.name;
                         });

} // namespace
} // namespace fx::test
