// Covers: fx/nn/fast/conv2d_fast.cpp, depthwise_fast.cpp, elementwise_fast.cpp,
//   transpose_conv_fast.cpp.
// The vectorised kernels against the plain ones, bit for bit, on random
// single-op networks: odd sizes, channel counts that are no multiple of any
// vector width, every stride and padding, on every instruction set.

#include "each_vector_target.h"
#include "model_builder.h"

#include "fx/nn/net.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace fx::test {
namespace {

// Each value selects one branch of randomNetwork. The two Folded kinds build a second op on top of
// another kind's network, and MatchesPlainKernelBits tells expectSameBits to expect an unwritten
// tensor for exactly those two, so a new folding kind has to be added to that condition as well.
enum class Kind {
    Pointwise,
    Conv,
    Stem,
    Depthwise,
    // Depthwise with up to 150 channels: border pixels take four and two
    // vectors of channels at once, then the rest, on every vector width.
    DepthwiseWide,
    Transpose,
    Tiles,
    Unary,
    Binary,
    Pool,
    Resize,
    Folded,
    FoldedStem
};

// The name is more than a label: it seeds the random generator in MatchesPlainKernelBits, so
// renaming a case changes the networks it draws.
struct KindCase {
    std::string name;
    Kind kind;
    int draws; // random networks per instruction set
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// Both ends are included. Every call advances the shared generator, so adding, removing or
// reordering a draw changes everything drawn after it.
int pick(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Magnitudes 2^-5 .. 2, either sign, every mantissa, some exact zeros.
std::uint16_t randomHalf(std::mt19937& rng) {
    // One draw supplies the whole number: the remainder by 17 decides on zero, bit 0 is the sign,
    // bits 8 and up choose the exponent and bits 12 to 21 are the mantissa.
    const std::uint32_t r = rng();
    if (r % 17 == 0) {
        return 0;
    }
    // The exponent field runs from 10 to 15 and a half's bias is 15: 10 gives 2^-5, and 15 with a
    // full mantissa gives just under 2. Subnormals, infinities and NaNs therefore cannot occur.
    const auto exponent = static_cast<std::uint16_t>(10 + (r >> 8) % 6);
    return static_cast<std::uint16_t>(((r & 1u) << 15) | (exponent << 10) | ((r >> 12) & 0x3FF));
}

std::vector<std::uint16_t> randomHalves(std::mt19937& rng, std::size_t count) {
    std::vector<std::uint16_t> halves(count);
    for (auto& h : halves) {
        h = randomHalf(rng);
    }
    return halves;
}

// Output size of a window along one axis for the padding word.
int windowOut(int in, int kernel, int stride, int padding) {
    // Padding 0 rounds in / stride up; otherwise only windows that fit inside the input count. For
    // in 7, kernel 3, stride 2 that is (7 + 1) / 2 = 4 against (7 - 3) / 2 + 1 = 3. The second
    // form needs in >= kernel, which callers ensure when they choose the input size.
    return padding == 0 ? (in + stride - 1) / stride : (in - kernel) / stride + 1;
}

// One random op of the kind, with tensor 0 (and 1 for a second operand) as
// input and the last tensor as output.
ModelBuilder randomNetwork(Kind kind, std::mt19937& rng) {
    ModelBuilder b;
    // These sizes are drawn for every kind, even where a branch such as Stem chooses its own.
    const int h = pick(rng, 1, 19);
    const int w = pick(rng, 1, 23);
    const int c = kind == Kind::DepthwiseWide ? pick(rng, 1, 150) : pick(rng, 1, 45);
    const std::int32_t activation = pick(rng, 0, 3);
    b.addHalves({0x3C00}); // odd weight offsets
    // Adds the input as tensor 0 and the output as tensor 1, and the record names them by those
    // numbers, so it must run before any other tensor is added. The kernel is square, the stride
    // is the same on both axes, and count must equal the number of weights the op reads.
    const auto weighted = [&](OpCode code, TensorShape in, TensorShape out, int k, int s,
                              int padding, std::size_t count) {
        b.addTensor(in);
        b.addTensor(out);
        const std::int32_t weights = b.addHalves(randomHalves(rng, count));
        // About one network in five has no bias, marked by -1; the others get one value per output
        // channel.
        const std::int32_t bias =
            pick(rng, 0, 4) == 0 ? -1 : b.addHalves(randomHalves(rng, std::size_t(out.c)));
        b.addOp(makeRecord(code, 0, -1, 1, {s, s, padding, activation, weights, bias, k, k}));
    };
    switch (kind) {
    case Kind::Pointwise: {
        const int cout = pick(rng, 1, 150);
        // With a 1x1 window at stride 1 both paddings give an output of h by w, so the padding can
        // be drawn freely without changing the shape.
        weighted(OpCode::Conv2D, {1, h, w, c}, {1, h, w, cout}, 1, 1, pick(rng, 0, 1),
                 std::size_t(c * cout));
        break;
    }
    case Kind::Conv: {
        const int k = pick(rng, 1, 5);
        const int s = pick(rng, 1, 3);
        const int padding = pick(rng, 0, 1);
        // Raised to at least the kernel size so that windowOut gives at least 1 without padding: h
        // 2 with k 5 would otherwise give (2 - 5) / 1 + 1 = -2.
        const int inH = std::max(h, k);
        const int inW = std::max(w, k);
        const int cin = pick(rng, 1, 7);
        const int cout = pick(rng, 1, 40);
        weighted(OpCode::Conv2D, {1, inH, inW, cin},
                 {1, windowOut(inH, k, s, padding), windowOut(inW, k, s, padding), cout}, k, s,
                 padding, std::size_t(k * k * cin * cout));
        break;
    }
    case Kind::Stem: {
        // Few input channels on rows wide enough for whole vectors of
        // output pixels, so pixels may go across the lanes.
        const int k = pick(rng, 1, 7);
        const int s = pick(rng, 1, 2);
        const int padding = pick(rng, 0, 1);
        const int inH = pick(rng, k, k + 8);
        // k is at most 7, so rows are 18 to 90 pixels wide. The narrowest output, with k 7 and
        // stride 2 without padding, has (18 - 7) / 2 + 1 = 6 pixels.
        const int inW = pick(rng, std::max(k, 18), 90);
        const int cin = pick(rng, 1, 4);
        const int cout = pick(rng, 1, 70);
        weighted(OpCode::Conv2D, {1, inH, inW, cin},
                 {1, windowOut(inH, k, s, padding), windowOut(inW, k, s, padding), cout}, k, s,
                 padding, std::size_t(k * k * cin * cout));
        break;
    }
    case Kind::Depthwise:
    case Kind::DepthwiseWide: {
        // Odd sizes only: 1, 3 or 5. Each channel has a single k by k filter of its own, hence k *
        // k * c weights below.
        const int k = pick(rng, 1, 3) * 2 - 1;
        const int s = pick(rng, 1, 2);
        const int padding = pick(rng, 0, 4) == 0 ? 1 : 0;
        const int inH = std::max(h, k);
        const int inW = std::max(w, k);
        weighted(OpCode::DepthwiseConv2D, {1, inH, inW, c},
                 {1, windowOut(inH, k, s, padding), windowOut(inW, k, s, padding), c}, k, s,
                 padding, std::size_t(k * k * c));
        break;
    }
    case Kind::Transpose: {
        // Kernel and stride are drawn apart, so windows may overlap (k 4, s 1) or leave gaps (k 2,
        // s 3 never touches output column 2). The last window starts at (h - 1) * s and spans k,
        // which gives the output size.
        const int k = pick(rng, 1, 4);
        const int s = pick(rng, 1, 3);
        const int cout = pick(rng, 1, 5);
        weighted(OpCode::TransposeConv, {1, h, w, c}, {1, (h - 1) * s + k, (w - 1) * s + k, cout},
                 k, s, 1, std::size_t(k * k * c * cout));
        break;
    }
    case Kind::Tiles: {
        // The stride equals the kernel, so windows neither overlap nor leave gaps and each output
        // pixel comes from one input pixel. The limit on cout keeps k * k * cout at 8 or less: up
        // to 8 channels for k 1, up to 2 for k 2. The extra 16 columns make rows at least 17
        // pixels wide.
        const int k = pick(rng, 1, 2);
        const int cout = pick(rng, 1, 8 / (k * k));
        weighted(OpCode::TransposeConv, {1, h, w + 16, c}, {1, h * k, (w + 16) * k, cout}, k, k, 1,
                 std::size_t(k * k * c * cout));
        break;
    }
    case Kind::Unary: {
        const OpCode codes[] = {OpCode::HardSwish, OpCode::Relu, OpCode::Relu6, OpCode::Sigmoid};
        b.addTensor({1, h, w, c});
        b.addTensor({1, h, w, c});
        b.addOp(makeRecord(codes[pick(rng, 0, 3)], 0, -1, 1));
        break;
    }
    case Kind::Binary: {
        const TensorShape full{1, h, w, c};
        const TensorShape gate{1, 1, 1, c};
        // The gate holds one value per channel, spread over all pixels. It is tried on either
        // side, while the output always has the full shape.
        const int form = pick(rng, 0, 2); // full+full, full+gate, gate+full
        b.addTensor(form == 2 ? gate : full);
        b.addTensor(form == 1 ? gate : full);
        b.addTensor(full);
        const OpCode code = pick(rng, 0, 1) == 0 ? OpCode::Add : OpCode::Mul;
        b.addOp(makeRecord(code, 0, 1, 2, {0, 0, 0, activation}));
        break;
    }
    case Kind::Pool: {
        const int k = pick(rng, 1, 3);
        const int s = pick(rng, 1, 2);
        const int padding = pick(rng, 0, 1);
        const int inH = std::max(h, k);
        const int inW = std::max(w, k);
        b.addTensor({1, inH, inW, c});
        // One pool network in three averages the whole input to a single pixel instead; the window
        // values drawn above then go unused, apart from having enlarged the input.
        if (pick(rng, 0, 2) == 0) {
            b.addTensor({1, 1, 1, c});
            b.addOp(makeRecord(OpCode::GlobalAvgPool, 0, -1, 1));
            break;
        }
        b.addTensor({1, windowOut(inH, k, s, padding), windowOut(inW, k, s, padding), c});
        b.addOp(makeRecord(OpCode::MaxPool, 0, -1, 1, {s, s, padding, activation, 0, 0, k, k}));
        break;
    }
    case Kind::Folded: {
        // A convolution and the activation op that alone reads its output.
        const Kind first =
            std::array{Kind::Pointwise, Kind::Conv, Kind::Depthwise}[pick(rng, 0, 2)];
        // This replaces the builder prepared above, with its own sizes and weights. The
        // convolution's result is tensor 1, so the activation reads 1 and writes 2, which keeps
        // the network's output the last tensor, as expectSameBits assumes.
        b = randomNetwork(first, rng);
        const TensorShape convOut = b.shapes.back();
        b.addTensor(convOut);
        const OpCode codes[] = {OpCode::HardSwish, OpCode::Relu, OpCode::Relu6};
        b.addOp(makeRecord(codes[pick(rng, 0, 2)], 1, -1, 2));
        break;
    }
    case Kind::FoldedStem: {
        b = randomNetwork(Kind::Stem, rng);
        const TensorShape convOut = b.shapes.back();
        b.addTensor(convOut);
        const OpCode codes[] = {OpCode::HardSwish, OpCode::Relu, OpCode::Relu6};
        b.addOp(makeRecord(codes[pick(rng, 0, 2)], 1, -1, 2));
        break;
    }
    case Kind::Resize: {
        b.addTensor({1, h, w, c});
        // Covers shrinking to one pixel up to slightly more than doubling: h 5 gives output
        // heights 1 to 11. Draws inside braces are evaluated left to right, so their order is
        // fixed.
        b.addTensor({1, pick(rng, 1, 2 * h + 1), pick(rng, 1, 2 * w + 1), c});
        b.addOp(makeRecord(OpCode::Resize, 0, -1, 1,
                           {pick(rng, 0, 1), pick(rng, 0, 1), pick(rng, 0, 4) == 0 ? 1 : 0}));
        break;
    }
    }
    return b;
}

// Fills every tensor the op reads, runs one network on each kernel set and
// compares the output bits.
void expectSameBits(const ModelBuilder& b, std::mt19937& rng, const std::string& where,
                    bool folded) {
    const auto out = static_cast<std::int32_t>(b.shapes.size() - 1);
    Net fast;
    Net plain;
    // A failed ASSERT only leaves this function, so the caller has to look at HasFatalFailure to
    // stop.
    ASSERT_TRUE(fast.load(b.desc(0, out)));
    ASSERT_TRUE(plain.load(b.desc(0, out)));
    // The range reaches past the points where the activations change form: 0 and 6 for Relu6, -3
    // and 3 for HardSwish.
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    // In a folded network this also fills tensor 1, the convolution's result. The fast run must
    // not write it, so an activation that read it from memory would work on these random values
    // and show up as a mismatch.
    for (std::int32_t t = 0; t < out; ++t) {
        for (std::size_t i = 0; i < elementCount(b.shapes[std::size_t(t)]); ++i) {
            const float v = value(rng);
            fast.tensor(t)[i] = v;
            plain.tensor(t)[i] = v;
        }
    }
    fast.run();
    plain.runPlain();
    // Proves that folding took place; matching bits alone would also come from running the two ops
    // separately. For unfolded networks tensor 1 is the output or the second operand, and both
    // must count as written.
    ASSERT_EQ(fast.written(1), !folded) << where;
    const std::size_t count = elementCount(b.shapes[std::size_t(out)]);
    // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(fast.tensor(out), plain.tensor(out), count * sizeof(float)), 0)
        << where << ": op " << b.ops.back().opcode << " after " << b.ops[0].opcode << ", output "
        << b.shapes.back().h << "x" << b.shapes.back().w << "x" << b.shapes.back().c;
}

class FastKernelTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FastKernelTest, MatchesPlainKernelBits) {
    forEachVectorTarget([&](const std::string& target) {
        // Seeded anew for each target, so all instruction sets see the same networks. The value of
        // std::hash is up to the standard library, so another library may draw different ones.
        std::mt19937 rng(static_cast<std::uint32_t>(std::hash<std::string>{}(GetParam().name)));
        for (int draw = 0; draw < GetParam().draws; ++draw) {
            const ModelBuilder b = randomNetwork(GetParam().kind, rng);
            expectSameBits(b, rng, target + " draw " + std::to_string(draw),
                           GetParam().kind == Kind::Folded || GetParam().kind == Kind::FoldedStem);
            // The return leaves only the lambda, and the failure stays recorded for the test, so
            // every later target stops after its first draw.
            if (HasFatalFailure()) {
                return;
            }
        }
    });
}

// The number in each case is its draws, 600 networks per instruction set in total. The names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    RandomShapes, FastKernelTest,
    ::testing::Values(KindCase{"pointwise", Kind::Pointwise, 60}, KindCase{"conv", Kind::Conv, 60},
                      KindCase{"stem", Kind::Stem, 60}, KindCase{"depthwise", Kind::Depthwise, 60},
                      KindCase{"depthwise_wide", Kind::DepthwiseWide, 40},
                      KindCase{"transpose", Kind::Transpose, 30},
                      KindCase{"transpose_tiles", Kind::Tiles, 30},
                      KindCase{"unary", Kind::Unary, 40}, KindCase{"binary", Kind::Binary, 40},
                      KindCase{"pool", Kind::Pool, 40}, KindCase{"resize", Kind::Resize, 40},
                      KindCase{"folded", Kind::Folded, 60},
                      KindCase{"folded_stem", Kind::FoldedStem, 40}),
    [](const auto& param) { return param.param.name; });

// Sigmoid skips the exponential where its result is known; at and around
// those limits it must still agree with the plain kernel.
TEST(FastSigmoid, MatchesPlainKernelAtTheLimits) {
    // Nearly every magnitude comes with both signs. The largest finite float exp lies between
    // 88.72 and 88.73, and exp rounds to zero between -103.9 and -104.
    const std::vector<float> values = {0.0f,
                                       -0.0f,
                                       1e-30f,
                                       88.5f,
                                       -88.5f,
                                       88.72f,
                                       -88.72f,
                                       88.73f,
                                       -88.73f,
                                       89.0f,
                                       -89.0f,
                                       89.01f,
                                       -89.01f,
                                       95.0f,
                                       -95.0f,
                                       103.9f,
                                       -103.9f,
                                       104.0f,
                                       -104.0f,
                                       104.9f,
                                       -104.9f,
                                       105.0f,
                                       -105.0f,
                                       105.01f,
                                       -105.01f,
                                       110.0f,
                                       -110.0f,
                                       1e30f,
                                       -1e30f,
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
    const auto n = static_cast<std::int32_t>(values.size());
    ModelBuilder b;
    b.addTensor({1, 1, n, 1});
    b.addTensor({1, 1, n, 1});
    b.addOp(makeRecord(OpCode::Sigmoid, 0, -1, 1));
    Net fast;
    Net plain;
    ASSERT_TRUE(fast.load(b.desc(0, 1)));
    ASSERT_TRUE(plain.load(b.desc(0, 1)));
    std::copy(values.begin(), values.end(), fast.input());
    std::copy(values.begin(), values.end(), plain.input());
    fast.run();
    plain.runPlain();
    // Checked one by one so that each wrong input is named. Comparing bytes also lets the NaN
    // entry pass when its bits agree, where == would fail.
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(std::memcmp(fast.output(0) + i, plain.output(0) + i, sizeof(float)), 0)
            << "sigmoid of " << values[i];
    }
}

// The plain and fast kernels share their exp's decisions, so they agree on
// every platform; a spread of all 2^32 patterns on each instruction set.
TEST(FastSigmoid, MatchesPlainKernelAcrossAllFloatsOnEachInstructionSet) {
    constexpr std::uint32_t kStride = 4093;
    // The added 1 counts pattern 0: 0xFFFFFFFF / 4093 is 1049344, so there are 1049345 values, and
    // the last pattern, 1049344 * 4093 = 4294964992, still fits in 32 bits.
    constexpr auto kCount = static_cast<std::int32_t>(0xFFFFFFFFu / kStride + 1);
    ModelBuilder b;
    b.addTensor({1, 1, kCount, 1});
    b.addTensor({1, 1, kCount, 1});
    b.addOp(makeRecord(OpCode::Sigmoid, 0, -1, 1));
    Net fast;
    Net plain;
    ASSERT_TRUE(fast.load(b.desc(0, 1)));
    ASSERT_TRUE(plain.load(b.desc(0, 1)));
    for (std::int32_t i = 0; i < kCount; ++i) {
        // The cast comes before the multiplication because the product exceeds the signed range in
        // the upper half of the sweep.
        const auto bits = static_cast<std::uint32_t>(i) * kStride;
        std::memcpy(fast.input() + i, &bits, sizeof bits);
        std::memcpy(plain.input() + i, &bits, sizeof bits);
    }
    // One plain run outside the loop is the reference for every target. The inputs are not
    // refilled either, so each fast run relies on the earlier ones having left its input intact.
    plain.runPlain();
    forEachVectorTarget([&](const std::string& target) {
        fast.run();
        std::int32_t mismatches = 0;
        for (std::int32_t i = 0; i < kCount; ++i) {
            // The count goes up only when the bytes differ, because && stops at the first false
            // operand. Five mismatches give three messages here and the full count in the check
            // after the loop.
            if (std::memcmp(fast.output(0) + i, plain.output(0) + i, sizeof(float)) != 0 &&
                ++mismatches <= 3) {
                ADD_FAILURE() << target << ": sigmoid of " << plain.input()[i];
            }
        }
        EXPECT_EQ(mismatches, 0) << target;
    });
}

} // namespace
} // namespace fx::test
