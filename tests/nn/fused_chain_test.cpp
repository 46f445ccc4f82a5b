// Covers: fx/nn/fusion.cpp, fx/nn/net_bands.cpp, fx/nn/fast/.
// Ops folded into the kernel before them against the plain kernels, bit for
// bit: random chains of activations, Adds and Muls (full-size, per-channel
// and zero-channel-padded operands, either operand order) after a
// convolution, depthwise convolution, Add or Mul, some feeding a 1x1
// convolution band by band, on odd sizes and channel counts, and the
// finishes the kernels fix once per run, on every instruction set. Every
// tensor the fast run writes must match, and the chain's last tensor must
// be written.

#include "each_vector_target.h"
#include "model_builder.h"

#include "fx/nn/net.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace fx::test {
namespace {

int pick(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Magnitudes 2^-5 .. 2, either sign, some exact zeros.
std::vector<std::uint16_t> randomHalves(std::mt19937& rng, std::size_t count) {
    std::vector<std::uint16_t> halves(count);
    for (auto& h : halves) {
        const std::uint32_t r = rng();
        const auto exponent = static_cast<std::uint16_t>(10 + (r >> 8) % 6);
        h = r % 17 == 0 ? std::uint16_t{0}
                        : static_cast<std::uint16_t>(((r & 1u) << 15) | (exponent << 10) |
                                                     ((r >> 12) & 0x3FF));
    }
    return halves;
}

struct Chain {
    ModelBuilder b;
    std::int32_t last = 0;
    std::int32_t alsoOut = -1; // a second output of the network, if any
};

// The op that starts the chain, reading tensor 0; answers its output.
std::int32_t addLead(ModelBuilder& b, std::mt19937& rng, int h, int w, int c, bool stem) {
    const std::int32_t activation = pick(rng, 0, 3);
    const auto weighted = [&](OpCode code, TensorShape in, int k, int s, int padding,
                              std::size_t count) {
        b.addTensor(in);
        const std::int32_t out = b.addTensor({1, h, w, c});
        const std::int32_t weights = b.addHalves(randomHalves(rng, count));
        const std::int32_t bias =
            pick(rng, 0, 4) == 0 ? -1 : b.addHalves(randomHalves(rng, std::size_t(c)));
        b.addOp(makeRecord(code, 0, -1, out, {s, s, padding, activation, weights, bias, k, k}));
        return out;
    };
    if (stem) { // few input channels, whole vectors of output pixels per row
        const int k = pick(rng, 2, 7);
        const int s = pick(rng, 1, 2);
        const int cin = pick(rng, 1, 4);
        return weighted(OpCode::Conv2D, {1, h * s, w * s, cin}, k, s, 0,
                        std::size_t(k * k * cin * c));
    }
    switch (pick(rng, 0, 4)) {
    case 0: { // 1x1
        const int cin = pick(rng, 1, 40);
        return weighted(OpCode::Conv2D, {1, h, w, cin}, 1, 1, 0, std::size_t(cin * c));
    }
    case 1: { // k x k, stride 1 or 2, Same
        const int k = pick(rng, 1, 5);
        const int s = pick(rng, 1, 2);
        const int cin = pick(rng, 1, 6);
        return weighted(OpCode::Conv2D, {1, h * s, w * s, cin}, k, s, 0,
                        std::size_t(k * k * cin * c));
    }
    case 2: {
        const int k = pick(rng, 1, 3) * 2 - 1;
        const int s = pick(rng, 1, 2);
        return weighted(OpCode::DepthwiseConv2D, {1, h * s, w * s, c}, k, s, 0,
                        std::size_t(k * k * c));
    }
    default: {
        const bool gateFirst = pick(rng, 0, 2) == 0;
        b.addTensor(gateFirst ? TensorShape{1, 1, 1, c} : TensorShape{1, h, w, c});
        const std::int32_t second = b.addTensor({1, h, w, c});
        const std::int32_t out = b.addTensor({1, h, w, c});
        const OpCode code = pick(rng, 0, 1) == 0 ? OpCode::Add : OpCode::Mul;
        b.addOp(makeRecord(code, 0, second, out, {0, 0, 0, activation}));
        return out;
    }
    }
}

Chain randomChain(std::mt19937& rng, bool stem = false) {
    Chain chain;
    ModelBuilder& b = chain.b;
    // Now and then large enough for several bands.
    const bool large = pick(rng, 0, 5) == 0;
    const int h = pick(rng, 1, large ? 40 : 13);
    const int w = stem ? pick(rng, 17, 70) : pick(rng, 1, large ? 70 : 21);
    const int c = pick(rng, 1, 45);
    b.addHalves({0x3C00}); // odd weight offsets
    std::int32_t value = addLead(b, rng, h, w, c, stem);
    std::vector<std::int32_t> values = {value};
    const int steps = pick(rng, 1, 5);
    for (int s = 0; s < steps; ++s) {
        const std::int32_t out = b.addTensor({1, h, w, c});
        const int kind = pick(rng, 0, 5);
        if (kind <= 1) {
            const OpCode codes[] = {OpCode::Relu, OpCode::Relu6, OpCode::HardSwish};
            b.addOp(makeRecord(codes[pick(rng, 0, 2)], value, -1, out));
        } else {
            std::int32_t other = 0;
            if (kind == 2) { // padded with zero channels after its own
                const std::int32_t own = b.addTensor({1, h, w, pick(rng, 1, c)});
                other = b.addTensor({1, h, w, c});
                b.addOp(makeRecord(OpCode::Pad, own, -1, other,
                                   {0, 0, 0, 0, 0, c - b.shapes[std::size_t(own)].c}));
            } else {
                other = b.addTensor(kind == 3 ? TensorShape{1, 1, 1, c} : TensorShape{1, h, w, c});
            }
            const OpCode code = kind == 2 || pick(rng, 0, 1) == 0 ? OpCode::Add : OpCode::Mul;
            const bool valueFirst = pick(rng, 0, 1) == 0;
            b.addOp(makeRecord(code, valueFirst ? value : other, valueFirst ? other : value, out,
                               {0, 0, 0, pick(rng, 0, 3)}));
        }
        value = out;
        values.push_back(out);
    }
    // Sometimes a 1x1 convolution alone reads the chain's result, and so
    // takes it band by band.
    if (pick(rng, 0, 2) == 0) {
        const int cout = pick(rng, 1, 40);
        const std::int32_t out = b.addTensor({1, h, w, cout});
        const std::int32_t weights = b.addHalves(randomHalves(rng, std::size_t(c * cout)));
        const std::int32_t bias = b.addHalves(randomHalves(rng, std::size_t(cout)));
        b.addOp(makeRecord(OpCode::Conv2D, value, -1, out,
                           {1, 1, 0, pick(rng, 0, 2), weights, bias, 1, 1}));
        chain.last = out;
        return chain;
    }
    // Sometimes a value inside the chain is read again later, so it must
    // still reach memory.
    if (pick(rng, 0, 2) == 0) {
        const std::int32_t reread = values[std::size_t(pick(rng, 0, int(values.size()) - 2))];
        const std::int32_t out = b.addTensor({1, h, w, c});
        b.addOp(makeRecord(OpCode::Add, value, reread, out));
        value = out;
    }
    chain.last = value;
    return chain;
}

void expectSameBits(const Chain& chain, std::mt19937& rng, const std::string& where) {
    const ModelBuilder& b = chain.b;
    Net fast;
    Net plain;
    ASSERT_TRUE(fast.load(b.desc(0, chain.last, chain.alsoOut, chain.alsoOut >= 0 ? 2 : 1)))
        << where;
    ASSERT_TRUE(plain.load(b.desc(0, chain.last, chain.alsoOut, chain.alsoOut >= 0 ? 2 : 1)))
        << where;
    std::set<std::int32_t> produced;
    for (const OpRecord& r : b.ops) {
        produced.insert(r.out);
    }
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    for (std::int32_t t = 0; t < fast.tensorCount(); ++t) {
        if (produced.contains(t)) {
            continue;
        }
        for (std::size_t i = 0; i < elementCount(b.shapes[std::size_t(t)]); ++i) {
            const float v = value(rng);
            fast.tensor(t)[i] = v;
            plain.tensor(t)[i] = v;
        }
    }
    fast.run();
    plain.runPlain();
    ASSERT_TRUE(fast.written(chain.last)) << where;
    for (std::int32_t t = 0; t < fast.tensorCount(); ++t) {
        if (!fast.written(t)) {
            continue;
        }
        const std::size_t bytes = elementCount(b.shapes[std::size_t(t)]) * sizeof(float);
        ASSERT_EQ(std::memcmp(fast.tensor(t), plain.tensor(t), bytes), 0)
            << where << ": tensor " << t << " of " << fast.tensorCount() << ", " << b.ops.size()
            << " ops, lead opcode " << b.ops[0].opcode;
    }
}

TEST(FoldedChains, MatchPlainKernelBits) {
    forEachVectorTarget([&](const std::string& target) {
        std::mt19937 rng(2024);
        for (int draw = 0; draw < 150; ++draw) {
            expectSameBits(randomChain(rng), rng, target + " draw " + std::to_string(draw));
            if (HasFatalFailure()) {
                return;
            }
        }
    });
}

// The same after a convolution on few input channels with wide rows, whose
// output pixels may go across the lanes.
TEST(FoldedChains, AfterStemMatchPlainKernelBits) {
    forEachVectorTarget([&](const std::string& target) {
        std::mt19937 rng(2025);
        for (int draw = 0; draw < 80; ++draw) {
            expectSameBits(randomChain(rng, true), rng, target + " draw " + std::to_string(draw));
            if (HasFatalFailure()) {
                return;
            }
        }
    });
}

// The chains whose kernels finish by a path fixed for the whole run: a
// convolution's activation and the op after it as one, or its residual Add
// (after a Relu, or with the convolution's own result kept as an output);
// a full tensor times or plus one of a value per channel, with and without
// a residual Add. Channel counts of whole vectors, pairs of vectors and
// neither; pixel counts that leave a short last block.
struct FixedFinish {
    const char* name;
    OpCode lead; // Conv2D (1x1), DepthwiseConv2D (3x3, Same), Mul or Add
    int h, w, c;
    std::int32_t activation;    // the lead's own
    OpCode next;                // Relu, Relu6, HardSwish, Add, or Pad for nothing
    bool valueFirst;            // the lead's value as the Add's first operand
    bool perChannelFirst;       // Mul or Add: the per-channel operand first
    bool reluBeforeAdd = false; // a Relu op between the lead and the Add
    bool keepLead = false;      // the lead's result is also an output
};

Chain fixedFinishChain(const FixedFinish& f, std::mt19937& rng) {
    Chain chain;
    ModelBuilder& b = chain.b;
    std::int32_t value = 0;
    if (f.lead == OpCode::Conv2D) {
        const int cin = 20;
        b.addTensor({1, f.h, f.w, cin});
        value = b.addTensor({1, f.h, f.w, f.c});
        const std::int32_t weights = b.addHalves(randomHalves(rng, std::size_t(cin * f.c)));
        const std::int32_t bias = b.addHalves(randomHalves(rng, std::size_t(f.c)));
        b.addOp(
            makeRecord(OpCode::Conv2D, 0, -1, value, {1, 1, 0, f.activation, weights, bias, 1, 1}));
    } else if (f.lead == OpCode::DepthwiseConv2D) {
        b.addTensor({1, f.h, f.w, f.c});
        value = b.addTensor({1, f.h, f.w, f.c});
        const std::int32_t weights = b.addHalves(randomHalves(rng, std::size_t(9 * f.c)));
        const std::int32_t bias = b.addHalves(randomHalves(rng, std::size_t(f.c)));
        b.addOp(makeRecord(OpCode::DepthwiseConv2D, 0, -1, value,
                           {1, 1, 0, f.activation, weights, bias, 3, 3}));
    } else {
        const TensorShape full{1, f.h, f.w, f.c};
        const TensorShape perChannel{1, 1, 1, f.c};
        b.addTensor(f.perChannelFirst ? perChannel : full);
        const std::int32_t second = b.addTensor(f.perChannelFirst ? full : perChannel);
        value = b.addTensor(full);
        b.addOp(makeRecord(f.lead, 0, second, value, {0, 0, 0, f.activation}));
    }
    chain.last = value;
    if (f.keepLead) {
        chain.alsoOut = value;
    }
    if (f.reluBeforeAdd) {
        const std::int32_t rectified = b.addTensor({1, f.h, f.w, f.c});
        b.addOp(makeRecord(OpCode::Relu, value, -1, rectified));
        value = rectified;
    }
    if (f.next == OpCode::Pad) {
        return chain;
    }
    const std::int32_t out = b.addTensor({1, f.h, f.w, f.c});
    if (f.next == OpCode::Add) {
        const std::int32_t other = b.addTensor({1, f.h, f.w, f.c});
        b.addOp(makeRecord(OpCode::Add, f.valueFirst ? value : other, f.valueFirst ? other : value,
                           out));
    } else {
        b.addOp(makeRecord(f.next, value, -1, out));
    }
    chain.last = out;
    return chain;
}

TEST(FoldedChains, FixedFinishesMatchPlainKernelBits) {
    constexpr std::int32_t kNone = 0, kRelu = 1, kRelu6 = 2;
    const FixedFinish cases[] = {
        {"ConvStore", OpCode::Conv2D, 7, 9, 24, kNone, OpCode::Pad, true, false},
        {"ConvRelu", OpCode::Conv2D, 5, 13, 16, kRelu, OpCode::Pad, true, false},
        {"ConvRelu6", OpCode::Conv2D, 3, 11, 40, kRelu6, OpCode::Pad, true, false},
        {"ConvThenHardSwish", OpCode::Conv2D, 6, 7, 32, kNone, OpCode::HardSwish, true, false},
        {"ConvThenRelu6", OpCode::Conv2D, 4, 5, 12, kNone, OpCode::Relu6, true, false},
        {"ConvReluThenHardSwish", OpCode::Conv2D, 4, 5, 24, kRelu, OpCode::HardSwish, true, false},
        {"ConvAddValueFirst", OpCode::Conv2D, 9, 9, 24, kNone, OpCode::Add, true, false},
        {"ConvAddOtherFirst", OpCode::Conv2D, 8, 5, 48, kNone, OpCode::Add, false, false},
        {"ConvReluAdd", OpCode::Conv2D, 8, 5, 16, kRelu, OpCode::Add, true, false},
        {"ConvAddNarrow", OpCode::Conv2D, 5, 7, 5, kNone, OpCode::Add, true, false},
        {"MulStore", OpCode::Mul, 9, 11, 16, kNone, OpCode::Pad, true, false},
        {"MulPerChannelFirst", OpCode::Mul, 7, 5, 24, kNone, OpCode::Pad, true, true},
        {"MulRelu6", OpCode::Mul, 3, 17, 40, kRelu6, OpCode::Pad, true, false},
        {"MulThenHardSwish", OpCode::Mul, 6, 6, 32, kNone, OpCode::HardSwish, true, true},
        {"MulAddValueFirst", OpCode::Mul, 8, 8, 16, kNone, OpCode::Add, true, false},
        {"MulAddOtherFirst", OpCode::Mul, 5, 9, 24, kNone, OpCode::Add, false, true},
        {"MulReluAdd", OpCode::Mul, 5, 9, 8, kRelu, OpCode::Add, true, false},
        {"AddPerChannel", OpCode::Add, 4, 13, 48, kNone, OpCode::Pad, true, true},
        {"AddPerChannelAdd", OpCode::Add, 4, 13, 32, kNone, OpCode::Add, false, false},
        {"MulOddChannels", OpCode::Mul, 4, 7, 13, kNone, OpCode::Add, true, false},
        {"ConvKeptAddOtherFirst", OpCode::Conv2D, 7, 9, 16, kNone, OpCode::Add, false, false, false,
         true},
        {"ConvKeptAddValueFirst", OpCode::Conv2D, 5, 11, 24, kNone, OpCode::Add, true, false, false,
         true},
        {"ConvKeptAddNarrow", OpCode::Conv2D, 3, 7, 5, kNone, OpCode::Add, true, false, false,
         true},
        {"ConvThenReluAdd", OpCode::Conv2D, 6, 7, 32, kNone, OpCode::Add, false, false, true},
        {"DepthwiseStore", OpCode::DepthwiseConv2D, 7, 11, 24, kNone, OpCode::Pad, true, false},
        {"DepthwiseRelu6", OpCode::DepthwiseConv2D, 5, 13, 40, kRelu6, OpCode::Pad, true, false},
        {"DepthwiseThenHardSwish", OpCode::DepthwiseConv2D, 6, 9, 16, kNone, OpCode::HardSwish,
         true, false},
        {"DepthwiseThenReluAdd", OpCode::DepthwiseConv2D, 8, 10, 16, kNone, OpCode::Add, false,
         false, true},
        {"DepthwiseReluAdd", OpCode::DepthwiseConv2D, 5, 9, 24, kRelu, OpCode::Add, true, false},
        {"DepthwiseKeptAdd", OpCode::DepthwiseConv2D, 4, 12, 32, kNone, OpCode::Add, false, false,
         false, true},
        {"DepthwiseAddOddChannels", OpCode::DepthwiseConv2D, 6, 7, 13, kNone, OpCode::Add, true,
         false},
        {"MulKeptAdd", OpCode::Mul, 5, 7, 16, kNone, OpCode::Add, false, true, false, true},
    };
    forEachVectorTarget([&](const std::string& target) {
        std::mt19937 rng(2026);
        for (const FixedFinish& f : cases) {
            expectSameBits(fixedFinishChain(f, rng), rng, target + " " + f.name);
            if (HasFatalFailure()) {
                return;
            }
        }
    });
}

// A chain leaves the tensors only it read unwritten, and writes the ones
// read again later.
TEST(FoldedChains, WriteExactlyTheTensorsSomethingReads) {
    ModelBuilder b;
    const std::int32_t in = b.addTensor({1, 3, 5, 7});
    const std::int32_t gate = b.addTensor({1, 1, 1, 7});
    const std::int32_t skip = b.addTensor({1, 3, 5, 4});
    const std::int32_t product = b.addTensor({1, 3, 5, 7});
    const std::int32_t padded = b.addTensor({1, 3, 5, 7});
    const std::int32_t sum = b.addTensor({1, 3, 5, 7});
    const std::int32_t rectified = b.addTensor({1, 3, 5, 7});
    const std::int32_t again = b.addTensor({1, 3, 5, 7});
    const std::int32_t reread = b.addTensor({1, 3, 5, 7});
    b.addOp(makeRecord(OpCode::Mul, in, gate, product));
    b.addOp(makeRecord(OpCode::Pad, skip, -1, padded, {0, 0, 0, 0, 0, 3}));
    b.addOp(makeRecord(OpCode::Add, padded, product, sum));
    b.addOp(makeRecord(OpCode::Relu, sum, -1, rectified));
    b.addOp(makeRecord(OpCode::Add, rectified, in, again));
    b.addOp(makeRecord(OpCode::Relu6, product, -1, reread));
    Net net;
    ASSERT_TRUE(net.load(b.desc(in, again, reread, 2)));
    EXPECT_TRUE(net.written(product)); // read again by the last op
    EXPECT_FALSE(net.written(padded));
    EXPECT_FALSE(net.written(sum));
    EXPECT_FALSE(net.written(rectified));
    EXPECT_TRUE(net.written(again));
    EXPECT_TRUE(net.written(reread));
}

} // namespace
} // namespace fx::test
