// Covers: fx/nn/conv2d.cpp, fx/nn/depthwise.cpp, fx/nn/transpose_conv.cpp.
// Randomised comparisons of every convolution path against a naive reference
// written here from the stored weight layout.

#include "model_builder.h"

#include "fx/nn/net.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace fx::test {
namespace {

// One convolution to try. Both shapes are written out by hand and nothing here derives one from
// the other, so the output size has to fit the kernel, stride and padding. The table fills the
// fields by position, so their order matters too.
struct ConvCase {
    std::string name;
    OpCode code;
    TensorShape in;
    TensorShape out;
    // Height comes before width here, while the record wants the stride across first; runNet swaps
    // the two.
    int kernelH, kernelW, strideH, strideW;
    int padding; // 0 Same, 1 Valid
    // When false, makeProblem leaves the bias list empty, runNet passes -1 as the offset and the
    // reference adds zero.
    bool hasBias;
};

// Found by GoogleTest through the namespace of ConvCase; a failure then shows the case by name.
void PrintTo(const ConvCase& c, std::ostream* os) {
    *os << c.name;
}

// A network of one convolution with random binary16 weights and random input.
struct Problem {
    ConvCase c;
    // Raw binary16 bits, not numbers: the net loads them as they are and the reference decodes
    // them with halfValue.
    std::vector<std::uint16_t> weights; // stored layout
    std::vector<std::uint16_t> bias;    // empty: no bias block
    std::vector<float> input;
};

// One 32-bit draw supplies the zero test, exponent, mantissa and sign, so each weight uses up
// exactly one step of the generator.
std::uint16_t randomHalf(std::mt19937& rng) {
    // Magnitudes 2^-5 .. 2, either sign, every mantissa; a few exact zeros.
    const std::uint32_t r = rng();
    // About one weight in 17 is zero.
    if (r % 17 == 0) {
        return 0;
    }
    // The exponent field is 10 to 15 and has a bias of 15, so the scale is 2^-5 to 2^0. It never
    // reaches 0 or 31, which rules out subnormals, infinities and NaNs.
    const auto exponent = static_cast<std::uint16_t>(10 + (r >> 8) % 6);
    const auto mantissa = static_cast<std::uint16_t>((r >> 12) & 0x3FF);
    // The lowest bit of the draw moves to bit 15, the sign of a binary16 number.
    const auto sign = static_cast<std::uint16_t>((r & 1u) << 15);
    // For instance, exponent 15 with mantissa 0 is 0x3C00, which is 1.0; with the sign set it is
    // 0xBC00, or -1.0.
    return static_cast<std::uint16_t>(sign | (exponent << 10) | mantissa);
}

// A depthwise filter sees only its own channel, so its input channel count is taken as 1: 3x3 taps
// on 5 channels need 45 weights, while a full 3x3 convolution from 3 to 5 channels needs 135.
std::size_t weightCount(const ConvCase& c) {
    const std::size_t cin =
        c.code == OpCode::DepthwiseConv2D ? 1 : static_cast<std::size_t>(c.in.c);
    return static_cast<std::size_t>(c.kernelH * c.kernelW) * cin *
           static_cast<std::size_t>(c.out.c);
}

// Weights, biases and input are drawn in this order from one generator, so the same seed gives the
// same problem again. Reordering the draws, or adding one, changes the data that follows.
Problem makeProblem(const ConvCase& c, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Problem p{c, {}, {}, {}};
    for (std::size_t i = 0; i < weightCount(c); ++i) {
        p.weights.push_back(randomHalf(rng));
    }
    // One bias per output channel, drawn like the weights.
    if (c.hasBias) {
        for (int i = 0; i < c.out.c; ++i) {
            p.bias.push_back(randomHalf(rng));
        }
    }
    for (std::size_t i = 0; i < elementCount(c.in); ++i) {
        p.input.push_back(value(rng));
    }
    return p;
}

// Builds a net of two tensors and one op, runs it on the problem's input and returns the output.
std::vector<float> runNet(const Problem& p) {
    ModelBuilder builder;
    builder.addTensor(p.c.in);
    builder.addTensor(p.c.out);
    builder.addHalves({0x3C00}); // pushes the blocks to an odd offset
    // Each block's offset is whatever the builder returns, so the extra half in front needs no
    // further correction.
    const std::int32_t weights = builder.addHalves(p.weights);
    const std::int32_t bias = p.bias.empty() ? -1 : builder.addHalves(p.bias);
    // The zero after the padding is the activation word: none, as the reference doesn't clamp
    // either.
    builder.addOp(makeRecord(
        p.c.code, 0, -1, 1,
        {p.c.strideW, p.c.strideH, p.c.padding, 0, weights, bias, p.c.kernelH, p.c.kernelW}));
    Net net;
    EXPECT_TRUE(net.load(builder.desc(0, 1)));
    // The input buffer belongs to the net, so it can be filled only after loading.
    std::copy(p.input.begin(), p.input.end(), net.input());
    net.run();
    // Copied out because the net, and its buffers with it, go away on return.
    return std::vector<float>(net.output(0), net.output(0) + elementCount(p.c.out));
}

// The rows or columns of padding before the input. Eight rows in, four out, stride 2 and kernel 5
// need 3 * 2 + 5 - 8 = 3 in total, so 1 goes before and the odd one after. A total of zero or
// less, or Valid padding, gives 0.
int leadingPad(bool same, int outSize, int stride, int kernel, int inSize) {
    const int total = (outSize - 1) * stride + kernel - inSize;
    return same && total > 0 ? total / 2 : 0;
}

// The reference, in the accumulator type T: bias first, then kernel rows,
// kernel columns and input channels ascending. With T = float and the same
// rounding it must agree bit for bit; with T = double it bounds the error.
// `absolute` evaluates the same sums over magnitudes, for the error bound.
template <typename T> std::vector<T> reference(const Problem& p, bool absolute) {
    const ConvCase& c = p.c;
    // Taking the magnitude of each factor gives the magnitude of each product, so the terms of a
    // sum can no longer cancel.
    const auto mag = [absolute](T v) { return absolute ? std::abs(v) : v; };
    const auto w = [&](std::size_t i) { return mag(static_cast<T>(halfValue(p.weights[i]))); };
    // Channels run fastest, then columns, then rows; the batch is 1 and needs no index.
    const auto x = [&](int y, int xx, int ch) {
        return mag(
            static_cast<T>(p.input[static_cast<std::size_t>((y * c.in.w + xx) * c.in.c + ch)]));
    };
    const auto b = [&](int co) {
        return p.bias.empty()
                   ? T(0)
                   : mag(static_cast<T>(halfValue(p.bias[static_cast<std::size_t>(co)])));
    };
    std::vector<T> out(elementCount(c.out));
    const auto at = [&](int oy, int ox, int co) -> T& {
        return out[static_cast<std::size_t>((oy * c.out.w + ox) * c.out.c + co)];
    };

    if (c.code == OpCode::TransposeConv) {
        // Without padding the output would have kernel + stride * (in - 1) rows; whatever exceeds
        // the wanted size is cut off, half of it at the front. Five rows in and out with kernel 3
        // and stride 1 give 7 - 5 = 2, so one is cut in front. The case's padding field isn't used
        // here.
        const int totalH = c.kernelH + c.strideH * (c.in.h - 1) - c.out.h;
        const int totalW = c.kernelW + c.strideW * (c.in.w - 1) - c.out.w;
        const int padTop = totalH > 0 ? totalH / 2 : 0;
        const int padLeft = totalW > 0 ? totalW / 2 : 0;
        // Gather form: contributions arrive in input-pixel order, as scattered.
        for (int oy = 0; oy < c.out.h; ++oy) {
            for (int ox = 0; ox < c.out.w; ++ox) {
                for (int co = 0; co < c.out.c; ++co) {
                    T acc = b(co);
                    for (int iy = 0; iy < c.in.h; ++iy) {
                        // The kernel row through which input row iy reaches this output row, if
                        // any. With kernel 3, stride 2 and no padding, output row 2 gets kernel
                        // row 2 from input row 0 and kernel row 0 from input row 1, so both
                        // contribute.
                        const int ky = oy + padTop - iy * c.strideH;
                        if (ky < 0 || ky >= c.kernelH) {
                            continue;
                        }
                        for (int ix = 0; ix < c.in.w; ++ix) {
                            const int kx = ox + padLeft - ix * c.strideW;
                            if (kx < 0 || kx >= c.kernelW) {
                                continue;
                            }
                            // Each input pixel's channels are summed from zero and then added to
                            // the total in one step. Adding the products straight to acc would
                            // round differently in float and break the bit comparison.
                            T dot = 0;
                            for (int ci = 0; ci < c.in.c; ++ci) {
                                const auto wi = static_cast<std::size_t>(
                                    ((co * c.kernelH + ky) * c.kernelW + kx) * c.in.c + ci);
                                dot = dot + x(iy, ix, ci) * w(wi);
                            }
                            acc = acc + dot;
                        }
                    }
                    at(oy, ox, co) = acc;
                }
            }
        }
        return out;
    }

    const bool same = c.padding == 0;
    // The padding is worked out for height and width separately, since their strides and kernels
    // may differ.
    const int padTop = leadingPad(same, c.out.h, c.strideH, c.kernelH, c.in.h);
    const int padLeft = leadingPad(same, c.out.w, c.strideW, c.kernelW, c.in.w);
    const bool depthwise = c.code == OpCode::DepthwiseConv2D;
    for (int oy = 0; oy < c.out.h; ++oy) {
        for (int ox = 0; ox < c.out.w; ++ox) {
            for (int co = 0; co < c.out.c; ++co) {
                T acc = b(co);
                for (int ky = 0; ky < c.kernelH; ++ky) {
                    // This may lie outside the input at the edges. Such taps are skipped, which
                    // counts them as zeros and adds no rounding step.
                    const int iy = oy * c.strideH - padTop + ky;
                    for (int kx = 0; kx < c.kernelW; ++kx) {
                        const int ix = ox * c.strideW - padLeft + kx;
                        if (iy < 0 || iy >= c.in.h || ix < 0 || ix >= c.in.w) {
                            continue;
                        }
                        if (depthwise) {
                            // Depthwise weights are stored by kernel row, kernel column and then
                            // channel, unlike the other two kinds, which start with the output
                            // channel. The same co picks the input channel, so both shapes need
                            // the same channel count.
                            const auto wi =
                                static_cast<std::size_t>((ky * c.kernelW + kx) * c.out.c + co);
                            acc = acc + x(iy, ix, co) * w(wi);
                            continue;
                        }
                        for (int ci = 0; ci < c.in.c; ++ci) {
                            const auto wi = static_cast<std::size_t>(
                                ((co * c.kernelH + ky) * c.kernelW + kx) * c.in.c + ci);
                            // Here each product goes straight into the running total, without the
                            // sum per pixel that the transpose branch uses.
                            acc = acc + x(iy, ix, ci) * w(wi);
                        }
                    }
                }
                at(oy, ox, co) = acc;
            }
        }
    }
    return out;
}

// Makes the problem and runs the net anew for each test. Both tests of a case still see the same
// data, as the seed depends only on the name.
class RandomConvTest : public ::testing::TestWithParam<ConvCase> {
protected:
    void SetUp() override {
        // The hash is cut to 32 bits for the generator. Renaming a case therefore gives it other
        // weights and inputs.
        const std::uint32_t seed =
            static_cast<std::uint32_t>(std::hash<std::string>{}(GetParam().name));
        problem = makeProblem(GetParam(), seed);
        actual = runNet(problem);
    }
    Problem problem;
    std::vector<float> actual;
};

// Compares the float result with a sum in double. The allowed error grows with the sum of
// magnitudes and not with the result, because cancelling terms can leave a small result that still
// carries the rounding of large ones.
TEST_P(RandomConvTest, AgreesWithDoublePrecisionWithinRoundingBound) {
    const std::vector<double> exact = reference<double>(problem, false);
    const std::vector<double> magnitude = reference<double>(problem, true);
    const ConvCase& c = GetParam();
    // The products behind one output, plus two for slack. Depthwise sums use only one channel, so
    // for them the count is larger than needed.
    const double terms = static_cast<double>(c.kernelH * c.kernelW * c.in.c + 2);
    ASSERT_EQ(actual.size(), exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i) {
        // 2^-24 is the largest relative error of one float rounding. A 3x3 kernel on 3 channels
        // has 29 terms, which allows about 1.7e-6 of the magnitude. The tiny constant keeps the
        // bound above zero when every term is zero.
        const double bound = magnitude[i] * terms * 0x1p-24 + 1e-30;
        ASSERT_NEAR(actual[i], exact[i], bound) << "element " << i;
    }
}

// Stricter than the bound above: a kernel that sums in another order can stay within the bound and
// still fail here.
TEST_P(RandomConvTest, FollowsTheFixedAccumulationOrderBitForBit) {
    const std::vector<float> ordered = reference<float>(problem, false);
    ASSERT_EQ(actual.size(), ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        // Comparing the bits also tells -0 from +0, which == treats as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]), std::bit_cast<std::uint32_t>(ordered[i]))
            << "element " << i;
    }
}

// The values for ConvCase::padding; runNet puts the same number into the record's padding word.
constexpr int kSame = 0;
constexpr int kValid = 1;

// Same padding needs an output of in / stride rounded up, so 9 rows at stride 2 give 5; Valid at
// stride 1 needs in - kernel + 1, so 6 rows give 4. A full transpose gives (3 - 1) * 2 + 3 = 7.
// Channel counts such as 5, 7 and 13 are no multiple of 4 or 8, so code that works in groups of
// that size has a remainder to deal with.
const std::vector<ConvCase>& cases() {
    static const std::vector<ConvCase> all = {
        {"General3x3Stride1", OpCode::Conv2D, {1, 7, 5, 3}, {1, 7, 5, 5}, 3, 3, 1, 1, kSame, true},
        {"General3x3Stride2", OpCode::Conv2D, {1, 9, 9, 6}, {1, 5, 5, 7}, 3, 3, 2, 2, kSame, true},
        {"General3x3Stride2EvenInput",
         OpCode::Conv2D,
         {1, 10, 8, 3},
         {1, 5, 4, 16},
         3,
         3,
         2,
         2,
         kSame,
         true},
        {"General5x5Stride2", OpCode::Conv2D, {1, 8, 6, 4}, {1, 4, 3, 9}, 5, 5, 2, 2, kSame, false},
        {"GeneralValid", OpCode::Conv2D, {1, 6, 7, 5}, {1, 4, 5, 3}, 3, 3, 1, 1, kValid, true},
        {"GeneralNonSquareKernel",
         OpCode::Conv2D,
         {1, 5, 6, 2},
         {1, 5, 3, 3},
         1,
         3,
         1,
         2,
         kSame,
         true},
        {"General1x1Stride2", OpCode::Conv2D, {1, 5, 5, 13}, {1, 3, 3, 6}, 1, 1, 2, 2, kSame, true},
        {"Pointwise13To7", OpCode::Conv2D, {1, 6, 5, 13}, {1, 6, 5, 7}, 1, 1, 1, 1, kSame, true},
        {"Pointwise24To88", OpCode::Conv2D, {1, 3, 3, 24}, {1, 3, 3, 88}, 1, 1, 1, 1, kValid, true},
        {"PointwiseGate32To128",
         OpCode::Conv2D,
         {1, 1, 1, 32},
         {1, 1, 1, 128},
         1,
         1,
         1,
         1,
         kSame,
         false},
        {"Pointwise1To3", OpCode::Conv2D, {1, 3, 1, 1}, {1, 3, 1, 3}, 1, 1, 1, 1, kSame, true},
        {"Depthwise3x3Stride1",
         OpCode::DepthwiseConv2D,
         {1, 7, 9, 5},
         {1, 7, 9, 5},
         3,
         3,
         1,
         1,
         kSame,
         true},
        {"Depthwise3x3Stride2",
         OpCode::DepthwiseConv2D,
         {1, 9, 8, 6},
         {1, 5, 4, 6},
         3,
         3,
         2,
         2,
         kSame,
         true},
        {"Depthwise5x5Stride2",
         OpCode::DepthwiseConv2D,
         {1, 11, 7, 13},
         {1, 6, 4, 13},
         5,
         5,
         2,
         2,
         kSame,
         true},
        {"Depthwise5x5Stride1",
         OpCode::DepthwiseConv2D,
         {1, 8, 8, 4},
         {1, 8, 8, 4},
         5,
         5,
         1,
         1,
         kSame,
         false},
        {"DepthwiseValid",
         OpCode::DepthwiseConv2D,
         {1, 6, 6, 3},
         {1, 4, 4, 3},
         3,
         3,
         1,
         1,
         kValid,
         true},
        {"Transpose2x2Stride2",
         OpCode::TransposeConv,
         {1, 5, 4, 3},
         {1, 10, 8, 2},
         2,
         2,
         2,
         2,
         kValid,
         true},
        {"Transpose3x3Stride2Overlapping",
         OpCode::TransposeConv,
         {1, 4, 3, 5},
         {1, 8, 6, 7},
         3,
         3,
         2,
         2,
         kValid,
         true},
        {"Transpose3x3Stride2Full",
         OpCode::TransposeConv,
         {1, 3, 3, 2},
         {1, 7, 7, 3},
         3,
         3,
         2,
         2,
         kValid,
         false},
        {"Transpose3x3Stride1Padded",
         OpCode::TransposeConv,
         {1, 5, 5, 3},
         {1, 5, 5, 4},
         3,
         3,
         1,
         1,
         kSame,
         true},
    };
    return all;
}

// Each case runs through both tests above, and its name ends the test's name, so names must not
// repeat.
INSTANTIATE_TEST_SUITE_P(Paths, RandomConvTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ConvCase>& p) { return p.param.name; });

} // namespace
} // namespace fx::test
