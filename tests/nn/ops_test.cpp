// Covers: fx/nn/elementwise.cpp, fx/nn/pool.cpp, fx/nn/resize.cpp, fx/nn/layout.cpp.
// Hand-computed cases for every weightless opcode.

#include "model_builder.h"
#include "op_case.h"

#include <gtest/gtest.h>

namespace fx::test {
namespace {

// Runs one-op models from tables and compares each output with values worked out by hand. A row
// gives the shapes, the op record, the input data and the expected output; shapes read batch,
// rows, columns, channels, and channels vary fastest in the data. The record names tensors by
// their place in the shape list, with -1 for no second input. Every table feeds the same
// parameterised test through its own instantiation at the end.
constexpr std::int32_t kRelu = 1;
constexpr std::int32_t kRelu6 = 2;
// Padding goes in word 2 of a pooling record, the activation code in word 3. With kSame, a 3x3
// window at stride 1 keeps a 3x3 input at 3x3.
constexpr std::int32_t kSame = 0;
constexpr std::int32_t kValid = 1;

// iota(4) is 1, 2, 3, 4. Starting at 1 keeps zeros out of the data, so a padded zero cannot pass
// for a copied element.
std::vector<float> iota(int count, float first = 1.0f) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(first + static_cast<float>(i));
    }
    return v;
}

// HardSwish is x * clamp(x + 3, 0, 6) / 6, so -1 gives -2 / 6. For 2 the nearest float to 10 / 6
// is 0x1.aaaaaap+0, but the table expects the next one up, which 10 times the rounded float 1/6
// gives; an algebraically equal formula can therefore miss the expected bits.
const std::vector<OpCase>& activationCases() {
    static const std::vector<OpCase> cases = {
        {"HardSwishEdges",
         {{1, 1, 1, 8}, {1, 1, 1, 8}},
         makeRecord(OpCode::HardSwish, 0, -1, 1),
         {},
         {{-1.0f, -3.0f, -4.0f, 3.0f, 0.0f, 1.0f, 4.0f, 2.0f}},
         // -3 and below: x * 0 keeps the sign of x.
         {-0.33333334f, -0.0f, -0.0f, 3.0f, 0.0f, 0.6666667f, 4.0f, 0x1.aaaaacp+0f}},
        {"ReluClampsNegatives",
         {{1, 1, 1, 4}, {1, 1, 1, 4}},
         makeRecord(OpCode::Relu, 0, -1, 1),
         {},
         {{-1.0f, -0.0f, 2.5f, 0.0f}},
         {0.0f, 0.0f, 2.5f, 0.0f}},
        {"Relu6ClampsBothEnds",
         {{1, 1, 2, 2}, {1, 1, 2, 2}},
         makeRecord(OpCode::Relu6, 0, -1, 1),
         {},
         {{7.0f, -0.5f, 3.0f, 6.0f}},
         {6.0f, 0.0f, 3.0f, 6.0f}},
        {"SigmoidCentreAndSaturation",
         {{1, 1, 1, 3}, {1, 1, 1, 3}},
         makeRecord(OpCode::Sigmoid, 0, -1, 1),
         {},
         {{0.0f, -200.0f, 200.0f}},
         {0.5f, 0.0f, 1.0f}},
    };
    return cases;
}

// The fused activation acts on the finished result: 3 + 4 = 7 becomes 6 under kRelu6. Either Mul
// operand may be the 1x1 one, whose channels repeat over the pixels: (4, 5, 6) times (1, 0.5, -2)
// gives 4, 2.5, -12.
const std::vector<OpCase>& arithmeticCases() {
    static const std::vector<OpCase> cases = {
        {"AddElementByElement",
         {{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}},
         makeRecord(OpCode::Add, 0, 1, 2),
         {},
         {{1, 2, 3, 4}, {10, 20, 30, 40}},
         {11, 22, 33, 44}},
        {"AddFusedRelu6",
         {{1, 1, 1, 4}, {1, 1, 1, 4}, {1, 1, 1, 4}},
         makeRecord(OpCode::Add, 0, 1, 2, {0, 0, 0, kRelu6}),
         {},
         {{1, -2, 3, 4}, {1, 1, 4, 0.5f}},
         {2, 0, 6, 4.5f}},
        {"MulBroadcastsGateOverPixels",
         {{1, 2, 2, 3}, {1, 1, 1, 3}, {1, 2, 2, 3}},
         makeRecord(OpCode::Mul, 0, 1, 2),
         {},
         {iota(12), {1.0f, 0.5f, -2.0f}},
         {1, 1, -6, 4, 2.5f, -12, 7, 4, -18, 10, 5.5f, -24}},
        {"MulBroadcastsFirstOperandWithFusedRelu",
         {{1, 1, 1, 2}, {1, 1, 3, 2}, {1, 1, 3, 2}},
         makeRecord(OpCode::Mul, 0, 1, 2, {0, 0, 0, kRelu}),
         {},
         {{2.0f, -1.0f}, {1, 2, 3, 4, 5, -6}},
         {2, 0, 6, 0, 10, 6}},
        {"AddActivationCodeThreeIsNone",
         {{1, 1, 1, 2}, {1, 1, 1, 2}, {1, 1, 1, 2}},
         makeRecord(OpCode::Add, 0, 1, 2, {0, 0, 0, 3}),
         {},
         {{-5, 10}, {1, 1}},
         {-4, 11}},
    };
    return cases;
}

// Words 0 and 1 are the strides, 6 and 7 the window. At the top-left corner of the 3x3 average
// only 1, 2, 4 and 5 lie inside, giving 12 / 4 = 3 rather than 12 / 9. The all-negative blocks
// expect -1 and -3, so a maximum must not start from zero.
const std::vector<OpCase>& poolCases() {
    static const std::vector<OpCase> cases = {
        {"GlobalAvgPoolIgnoresWindowWords",
         {{1, 2, 2, 2}, {1, 1, 1, 2}},
         makeRecord(OpCode::GlobalAvgPool, 0, -1, 1, {3, 3, 0, 0, 0, 0, 3, 3}),
         {},
         {{1, 2, 3, 4, 5, 6, 7, 9}},
         {4.0f, 5.25f}},
        {"MaxPool2x2Stride2TakesDisjointBlocks",
         {{1, 4, 4, 1}, {1, 2, 2, 1}},
         makeRecord(OpCode::MaxPool, 0, -1, 1, {2, 2, kSame, 0, 0, 0, 2, 2}),
         {},
         {{1, 9, 2, 3, 4, 5, 8, 6, -1, -2, -3, -4, -5, -6, -7, -8}},
         {9, 8, -1, -3}},
        {"MaxPoolFusedRelu",
         {{1, 2, 2, 2}, {1, 1, 1, 2}},
         makeRecord(OpCode::MaxPool, 0, -1, 1, {2, 2, kValid, kRelu, 0, 0, 2, 2}),
         {},
         {{-1, 2, -3, 4, -5, 6, -7, 8}},
         {0, 8}},
        {"AvgPoolCountsInsideTapsOnly",
         {{1, 3, 3, 1}, {1, 3, 3, 1}},
         makeRecord(OpCode::AvgPool, 0, -1, 1, {1, 1, kSame, 0, 0, 0, 3, 3}),
         {},
         {iota(9)},
         {3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7}},
        {"AvgPoolValidStride2FusedRelu6",
         {{1, 2, 4, 1}, {1, 1, 2, 1}},
         makeRecord(OpCode::AvgPool, 0, -1, 1, {2, 2, kValid, kRelu6, 0, 0, 2, 2}),
         {},
         {{1, 3, 10, 10, 5, 7, 10, 2}},
         {4, 6}},
    };
    return cases;
}

// Word 0 selects aligned corners, word 1 half-pixel centres, word 2 nearest. Half-pixel sampling
// reads at (i + 0.5) * scale - 0.5: when doubling, column 1 reads at 0.25, giving 1 + 0.25 * 2 =
// 1.5. Aligned corners make the scale (in - 1) / (out - 1), so with both set, 4 rows to 2 read at
// 1 and 4, and 4 is held at row 3.
const std::vector<OpCase>& resizeCases() {
    static const std::vector<OpCase> cases = {
        {"BilinearHalfPixelDoubling",
         {{1, 2, 2, 1}, {1, 4, 4, 1}},
         makeRecord(OpCode::Resize, 0, -1, 1, {0, 1, 0}),
         {},
         {{1, 3, 5, 7}},
         {1, 1.5f, 2.5f, 3, 2, 2.5f, 3.5f, 4, 4, 4.5f, 5.5f, 6, 5, 5.5f, 6.5f, 7}},
        // Row 0 samples at -0.25: weights 1.25 and -0.25 on the same row, which
        // rounds differently from a plain copy.
        {"BilinearRowZeroWeightsOneRowTwice",
         {{1, 1, 1, 1}, {1, 2, 1, 1}},
         makeRecord(OpCode::Resize, 0, -1, 1, {0, 1, 0}),
         {},
         {{0x1.cc4762p-2f}},
         {0x1.cc4764p-2f, 0x1.cc4762p-2f}},
        {"BilinearAlignCorners",
         {{1, 2, 1, 2}, {1, 3, 1, 2}},
         makeRecord(OpCode::Resize, 0, -1, 1, {1, 0, 0}),
         {},
         {{1, 10, 3, 20}},
         {1, 10, 2, 15, 3, 20}},
        {"BilinearAsymmetricDownscale",
         {{1, 1, 4, 1}, {1, 1, 2, 1}},
         makeRecord(OpCode::Resize, 0, -1, 1, {0, 0, 0}),
         {},
         {{1, 2, 3, 4}},
         {1, 3}},
        // Align corners with half-pixel centres puts the last sample past the
        // input; it stays on the last row.
        {"BilinearAlignCornersAndHalfPixelStayInside",
         {{1, 4, 1, 1}, {1, 2, 1, 1}},
         makeRecord(OpCode::Resize, 0, -1, 1, {1, 1, 0}),
         {},
         {{1, 2, 3, 4}},
         {2, 4}},
        {"NearestIgnoresCornerWords",
         {{1, 3, 3, 1}, {1, 2, 6, 1}},
         makeRecord(OpCode::Resize, 0, -1, 1, {1, 1, 1}),
         {},
         {iota(9)},
         {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
    };
    return cases;
}

// Pad words alternate before and after, with the channel pair last. Concat takes its axis from
// word 0: axis 3 joins pixel by pixel, (1, 2) and (9) making 1, 2, 9, while axis 1 joins the flat
// tensors end to end although their length is in the third dimension.
const std::vector<OpCase>& layoutCases() {
    static const std::vector<OpCase> cases = {
        {"PadRowsColumnsAndChannels",
         {{1, 1, 2, 2}, {1, 2, 3, 3}},
         makeRecord(OpCode::Pad, 0, -1, 1, {1, 0, 1, 0, 1, 0}),
         {},
         {{1, 2, 3, 4}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 3, 4}},
        {"PadChannelsAfterOnly",
         {{1, 1, 2, 3}, {1, 1, 2, 5}},
         makeRecord(OpCode::Pad, 0, -1, 1, {0, 0, 0, 0, 0, 2}),
         {},
         {iota(6)},
         {1, 2, 3, 0, 0, 4, 5, 6, 0, 0}},
        {"ReshapeKeepsOrder",
         {{1, 2, 2, 2}, {1, 1, 8, 1}},
         makeRecord(OpCode::Reshape, 0, -1, 1),
         {},
         {iota(8)},
         iota(8)},
        {"ReshapeCopiesTheShorterCount",
         {{1, 1, 1, 2}, {1, 1, 3, 1}},
         makeRecord(OpCode::Reshape, 0, -1, 1),
         {},
         {{5, 6}},
         {5, 6, 0}},
        {"ConcatChannelsPerPixel",
         {{1, 1, 2, 2}, {1, 1, 2, 1}, {1, 1, 2, 3}},
         makeRecord(OpCode::Concat, 0, 1, 2, {3}),
         {},
         {{1, 2, 3, 4}, {9, 8}},
         {1, 2, 9, 3, 4, 8}},
        {"ConcatFlatAlongAxisOne",
         {{1, 1, 2, 1}, {1, 1, 3, 1}, {1, 1, 5, 1}},
         makeRecord(OpCode::Concat, 0, 1, 2, {1}),
         {},
         {{1, 2}, {3, 4, 5}},
         {1, 2, 3, 4, 5}},
    };
    return cases;
}

class OpCaseTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(OpCaseTest, MatchesHandComputedBits) {
    expectSameBits(runCase(GetParam()), GetParam().expected);
}

// GoogleTest needs these names to be unique within an instantiation and free of spaces and
// punctuation.
std::string caseName(const ::testing::TestParamInfo<OpCase>& p) {
    return p.param.name;
}

// A new table runs only once it has a line here.
INSTANTIATE_TEST_SUITE_P(Activations, OpCaseTest, ::testing::ValuesIn(activationCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Arithmetic, OpCaseTest, ::testing::ValuesIn(arithmeticCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Pooling, OpCaseTest, ::testing::ValuesIn(poolCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Resize, OpCaseTest, ::testing::ValuesIn(resizeCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Layout, OpCaseTest, ::testing::ValuesIn(layoutCases()), caseName);

} // namespace
} // namespace fx::test
