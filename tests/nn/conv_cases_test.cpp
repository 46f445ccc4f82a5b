// Covers: fx/nn/conv2d.cpp, fx/nn/depthwise.cpp, fx/nn/transpose_conv.cpp.
// Hand-computed cases for the three convolution kernels.

#include "model_builder.h"
#include "op_case.h"

#include "fx/nn/net.h"

#include <gtest/gtest.h>

namespace fx::test {
namespace {

// Copies the net's aligned storage into a plain vector, so that EXPECT_EQ can compare it with an
// expected std::vector<float>.
std::vector<float> asVector(const AlignedFloats& values) {
    return {values.begin(), values.end()};
}

// Values of the padding word, the third in a record's list. The list holds stride across, stride
// down, padding, activation, weight offset, bias offset, kernel height and kernel width; an offset
// of -1 for the bias means there is none.
constexpr std::int32_t kSame = 0;
constexpr std::int32_t kValid = 1;

std::vector<float> filled(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

// Counts from 1, not 0: iota(4) is 1, 2, 3, 4. Laid out as a 4x4 image with one channel, row r and
// column c hold 4r + c + 1. A count of zero or less gives an empty vector.
std::vector<float> iota(int count) {
    std::vector<float> v;
    for (int i = 1; i <= count; ++i) {
        v.push_back(static_cast<float>(i));
    }
    return v;
}

// Depthwise 5x5 weights for two channels: 1 on channel 0, 0.5 on channel 1.
std::vector<float> depthwiseOnesAndHalves() {
    // The channel runs fastest, so the two weights of a tap lie side by side. 25 taps of two
    // weights fill indices 0 to 49 and the biases follow at 50 and 51, which is why the record
    // using this block has 50 as its bias offset.
    std::vector<float> w;
    for (int tap = 0; tap < 25; ++tap) {
        w.push_back(1.0f);
        w.push_back(0.5f);
    }
    w.push_back(0.0f); // bias
    w.push_back(1.0f);
    return w;
}

// Stride 2 puts the first row of the four windows at -1, 1, 3 and 5, and each spans five rows of
// an input that has rows 0 to 7. Since the input is all ones, an output is just its count of
// covered taps times the weight, plus the bias.
std::vector<float> depthwise5x5Expected() {
    // Rows (and columns) inside the window of output 0..3: 4, 5, 5, 3, because
    // one row of padding lies before and two after.
    const float inside[] = {4, 5, 5, 3};
    std::vector<float> out;
    for (float rows : inside) {
        for (float columns : inside) {
            // In the top left corner 4 x 4 taps are covered, giving 16 on channel 0 and 1 + 8 = 9
            // on channel 1.
            out.push_back(rows * columns);
            out.push_back(1.0f + 0.5f * rows * columns);
        }
    }
    return out;
}

// TransposeConv 2x2 stride 2, 2 -> 1 channels: taps weigh channel 0 by
// 1, 2, 3, 4 and channel 1 by 0.5; bias 10.
std::vector<float> transposeWeights() {
    // Each pair is one tap's weights for input channels 0 and 1, and the bias sits at index 8, as
    // the record says. A pixel of (1, 2) gives 1 + 1 + 10 = 12 at the first tap and then 13, 14
    // and 15, the top left 2x2 block of the expected output.
    return {1, 0.5f, 2, 0.5f, 3, 0.5f, 4, 0.5f, 10};
}

// The table for ConvCaseTest. Each entry holds a name, the tensor shapes, the op's record, its
// weight block with any biases at the end, the inputs and the expected output. Offsets in a record
// count from the start of that entry's own block, so they have to change along with the weights.
const std::vector<OpCase>& convCases() {
    // Built on the first call and kept. The activation cases share input 2 and weights 1, -1, 4,
    // so the raw results are 2, -2, 8: code 1 turns them into 2, 0, 8, code 2 into 2, 0, 6, and
    // code 3 leaves them alone.
    static const std::vector<OpCase> cases = {
        // Total padding 1: nothing before, so the last output row reads rows 2,
        // 3 and the missing row 4.
        {"Conv3x3Stride2SamePadsOnlyAfter",
         {{1, 4, 4, 1}, {1, 2, 2, 1}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {2, 2, kSame, 0, 0, -1, 3, 3}),
         filled(9, 1.0f),
         {iota(16)},
         {54, 45, 72, 54}},
        {"Conv3x3Stride1SameWithBias",
         {{1, 2, 2, 1}, {1, 2, 2, 2}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, kSame, 0, 0, 18, 3, 3}),
         [] {
             // Nine ones for output channel 0, then nine minus ones for channel 1. Each padded 3x3
             // window covers the whole 2x2 input, whose sum is 10, so every pixel gives 10 + 0.5
             // and -10 + 100.
             auto w = filled(9, 1.0f);
             auto second = filled(9, -1.0f);
             w.insert(w.end(), second.begin(), second.end());
             // The biases start at index 18, the offset named in the record; more weights before
             // them would shift it.
             w.push_back(0.5f);
             w.push_back(100.0f);
             return w;
         }(),
         {{1, 2, 3, 4}},
         {10.5f, 90, 10.5f, 90, 10.5f, 90, 10.5f, 90}},
        {"Conv1x1ValidSameAsSame",
         {{1, 1, 2, 2}, {1, 1, 2, 3}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, kValid, 0, 0, 6, 1, 1}),
         {1, 2, 0.5f, 0, -1, 1, 0, 0, 1},
         {{1, 2, 3, 4}},
         {5, 0.5f, 2, 11, 1.5f, 2}},
        {"Conv1x1Stride2TakesGeneralPath",
         {{1, 3, 3, 1}, {1, 2, 2, 1}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {2, 2, kSame, 0, 0, -1, 1, 1}),
         {2},
         {iota(9)},
         {2, 6, 14, 18}},
        {"ConvFusedRelu",
         {{1, 1, 1, 1}, {1, 1, 1, 3}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, kSame, 1, 0, -1, 1, 1}),
         {1, -1, 4},
         {{2}},
         {2, 0, 8}},
        {"ConvFusedRelu6",
         {{1, 1, 1, 1}, {1, 1, 1, 3}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, kSame, 2, 0, -1, 1, 1}),
         {1, -1, 4},
         {{2}},
         {2, 0, 6}},
        {"ConvActivationCodeThreeIsNone",
         {{1, 1, 1, 1}, {1, 1, 1, 3}},
         makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, kSame, 3, 0, -1, 1, 1}),
         {1, -1, 4},
         {{2}},
         {2, -2, 8}},
        {"Depthwise5x5Stride2SamePadsOneBefore",
         {{1, 8, 8, 2}, {1, 4, 4, 2}},
         makeRecord(OpCode::DepthwiseConv2D, 0, -1, 1, {2, 2, kSame, 0, 0, 50, 5, 5}),
         depthwiseOnesAndHalves(),
         {filled(128, 1.0f)},
         depthwise5x5Expected()},
        {"Depthwise3x3Stride1SamePadsOneAllRound",
         {{1, 3, 3, 1}, {1, 3, 3, 1}},
         makeRecord(OpCode::DepthwiseConv2D, 0, -1, 1, {1, 1, kSame, 0, 0, -1, 3, 3}),
         filled(9, 1.0f),
         {filled(9, 1.0f)},
         {4, 6, 4, 6, 9, 6, 4, 6, 4}},
        {"DepthwiseFusedRelu6",
         {{1, 1, 1, 3}, {1, 1, 1, 3}},
         makeRecord(OpCode::DepthwiseConv2D, 0, -1, 1, {1, 1, kSame, 2, 0, -1, 1, 1}),
         {1, 4, -1},
         {{2, 2, 2}},
         {2, 6, 0}},
        // Zero padding here: each input pixel writes exactly its own 2x2 block.
        {"Transpose2x2Stride2WritesFourOutputsPerPixel",
         {{1, 2, 2, 2}, {1, 4, 4, 1}},
         makeRecord(OpCode::TransposeConv, 0, -1, 1, {2, 2, kValid, 0, 0, 8, 2, 2}),
         transposeWeights(),
         {{1, 2, 2, 4, 3, 6, 4, 8}},
         {12, 13, 14, 16, 14, 15, 18, 20, 16, 19, 18, 22, 22, 25, 26, 30}},
        // Padding comes from the sizes (total 2, one before) whatever the
        // padding word says.
        {"TransposePaddingDerivedFromSizes",
         {{1, 3, 3, 1}, {1, 3, 3, 1}},
         makeRecord(OpCode::TransposeConv, 0, -1, 1, {1, 1, kSame, 2, 0, -1, 3, 3}),
         filled(9, 1.0f),
         {filled(9, 1.0f)},
         {4, 6, 4, 6, 9, 6, 4, 6, 4}},
        {"TransposeIgnoresActivationWord",
         {{1, 1, 1, 1}, {1, 1, 1, 1}},
         makeRecord(OpCode::TransposeConv, 0, -1, 1, {1, 1, 1, 1, 0, 1, 1, 1}),
         {2, -7},
         {{1}},
         {-5}},
    };
    return cases;
}

class ConvCaseTest : public ::testing::TestWithParam<OpCase> {};

// Bits can be compared because the inputs, weights and results are small whole numbers or halves,
// which float holds exactly, so rounding plays no part.
TEST_P(ConvCaseTest, MatchesHandComputedBits) {
    expectSameBits(runCase(GetParam()), GetParam().expected);
}

// The case name becomes the last part of the test's name, so it must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Convolutions, ConvCaseTest, ::testing::ValuesIn(convCases()),
                         [](const ::testing::TestParamInfo<OpCase>& p) { return p.param.name; });

// Each stored weight equals its own index, so a loaded value tells which stored place it came
// from.
TEST(ConvWeightLoading, Conv2DIsReorderedToTapsThenInputThenOutputChannels) {
    // These sizes give 432 weights. The values stay below 2048, up to which even binary16 holds
    // every whole number exactly.
    constexpr int kH = 3, kW = 3, cin = 3, cout = 16;
    ModelBuilder builder;
    builder.addTensor({1, 4, 4, cin});
    builder.addTensor({1, 4, 4, cout});
    std::vector<float> stored;
    for (int i = 0; i < kH * kW * cin * cout; ++i) {
        stored.push_back(static_cast<float>(i));
    }
    const std::int32_t offset = builder.addWeights(stored);
    builder.addOp(makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, 0, 0, offset, -1, kH, kW}));
    Net net;
    ASSERT_TRUE(net.load(builder.desc(0, 1)));

    const AlignedFloats& loaded = net.ops()[0].weights;
    // Fatal, since the loops below index by the stored size.
    ASSERT_EQ(loaded.size(), stored.size());
    EXPECT_EQ(loaded[1], 27.0f); // stored (co 1, ky 0, kx 0, ci 0)
    for (int co = 0; co < cout; ++co) {
        for (int ky = 0; ky < kH; ++ky) {
            for (int kx = 0; kx < kW; ++kx) {
                for (int ci = 0; ci < cin; ++ci) {
                    // Stored order has the output channel outermost, loaded order has it
                    // innermost. Moving one step in co goes 27 places in the stored block but 1 in
                    // the loaded one; one step in ci goes 1 place stored and 16 loaded.
                    const int from = ((co * kH + ky) * kW + kx) * cin + ci;
                    const int to = ((ky * kW + kx) * cin + ci) * cout + co;
                    ASSERT_EQ(loaded[static_cast<std::size_t>(to)], static_cast<float>(from));
                }
            }
        }
    }
    // The record has -1 as its bias offset, and loading turns that into one zero per output
    // channel.
    EXPECT_EQ(asVector(net.ops()[0].bias), std::vector<float>(cout, 0.0f));
}

// Two ops in one net: the transpose convolution reads tensor 1, which the depthwise one writes.
// Unlike Conv2D, both must keep their weights in the order they were stored.
TEST(ConvWeightLoading, DepthwiseAndTransposeKeepStoredOrder) {
    ModelBuilder builder;
    builder.addTensor({1, 2, 2, 2});
    builder.addTensor({1, 2, 2, 2});
    builder.addTensor({1, 4, 4, 3});
    // Eight weights, for 2x2 taps and two channels, with the two biases in the same block; hence
    // depthwise + 8 as the bias offset.
    const std::int32_t depthwise = builder.addWeights({1, 2, 3, 4, 5, 6, 7, 8, -1, -2});
    // 2x2 taps, two input and three output channels make 24 weights, with no bias.
    const std::int32_t transpose = builder.addWeights(iota(2 * 2 * 2 * 3));
    builder.addOp(makeRecord(OpCode::DepthwiseConv2D, 0, -1, 1,
                             {1, 1, 0, 0, depthwise, depthwise + 8, 2, 2}));
    builder.addOp(makeRecord(OpCode::TransposeConv, 1, -1, 2, {2, 2, 1, 0, transpose, -1, 2, 2}));
    Net net;
    ASSERT_TRUE(net.load(builder.desc(0, 2)));
    // Ends at 8, so the biases stored right behind must not be taken in as weights.
    EXPECT_EQ(asVector(net.ops()[0].weights), std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(asVector(net.ops()[0].bias), std::vector<float>({-1, -2}));
    EXPECT_EQ(asVector(net.ops()[1].weights), iota(24));
    EXPECT_EQ(asVector(net.ops()[1].bias), std::vector<float>(3, 0.0f));
}

} // namespace
} // namespace fx::test
