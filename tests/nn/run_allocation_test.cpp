// Covers: fx/nn/net.cpp (Net::run and Net::runTimed allocate nothing).
// Net::run must allocate nothing, nor its timed form: this binary links the
// replaced global operator new that counts every allocation.

#include "allocation_counter.h"
#include "model_builder.h"

#include "fx/nn/net.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace fx::test {
namespace {

// Builds one model that chains all the op kinds, loads it, and checks that running it leaves the
// allocation count unchanged. The helper here fills weights and biases by cycling through seven
// fixed values of mixed sign and returns the offset that the op record needs. The model builder
// wires each op to the outputs of earlier ones, so tensors must be added before the ops that use
// them. The test allocates everything it needs before it reads the counter.
std::int32_t addPattern(ModelBuilder& b, std::size_t count) {
    static const float kValues[] = {0.25f, -0.5f, 0.125f, 1.0f, -0.75f, 0.0625f, 0.5f};
    std::vector<float> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(kValues[i % std::size(kValues)]);
    }
    return b.addWeights(values);
}

// Every opcode at least once, plus an unassigned one.
ModelBuilder everyOpModel() {
    ModelBuilder b;
    const auto t = [&b](TensorShape s) { return b.addTensor(s); };
    const auto conv = [&b](OpCode code, std::int32_t in, std::int32_t out,
                           std::array<std::int32_t, 8> params, std::size_t weights,
                           std::size_t bias) {
        // Words 4 and 5 carry the weight and bias offsets, so the zeros that callers pass there
        // are placeholders. params is a copy, which leaves the caller's array alone.
        params[4] = addPattern(b, weights);
        params[5] = addPattern(b, bias);
        b.addOp(makeRecord(code, in, -1, out, params));
    };
    const auto op = [&b](OpCode code, std::int32_t in0, std::int32_t in1, std::int32_t out,
                         std::array<std::int32_t, 8> params = {}) {
        b.addOp(makeRecord(code, in0, in1, out, params));
    };
    const std::int32_t input = t({1, 4, 4, 3});
    const std::int32_t stem = t({1, 2, 2, 4});
    // Weight count is kernel rows * columns * input channels * output channels, 108 here; the
    // depthwise op below needs only 3 * 3 * 4 = 36.
    conv(OpCode::Conv2D, input, stem, {2, 2, 0, 1, 0, 0, 3, 3}, 3 * 3 * 3 * 4, 4);
    const std::int32_t point = t({1, 2, 2, 4});
    conv(OpCode::Conv2D, stem, point, {1, 1, 1, 2, 0, 0, 1, 1}, 16, 4);
    const std::int32_t depth = t({1, 2, 2, 4});
    conv(OpCode::DepthwiseConv2D, point, depth, {1, 1, 0, 0, 0, 0, 3, 3}, 36, 4);
    std::int32_t last = depth;
    for (OpCode code : {OpCode::HardSwish, OpCode::Relu, OpCode::Relu6, OpCode::Sigmoid}) {
        const std::int32_t next = t({1, 2, 2, 4});
        op(code, last, -1, next);
        last = next;
    }
    const std::int32_t sum = t({1, 2, 2, 4});
    op(OpCode::Add, last, point, sum, {0, 0, 0, 1});
    const std::int32_t pooled = t({1, 1, 1, 4});
    op(OpCode::GlobalAvgPool, sum, -1, pooled);
    const std::int32_t gated = t({1, 2, 2, 4});
    op(OpCode::Mul, sum, pooled, gated, {0, 0, 0, 2});
    const std::int32_t averaged = t({1, 2, 2, 4});
    op(OpCode::AvgPool, gated, -1, averaged, {1, 1, 0, 0, 0, 0, 2, 2});
    const std::int32_t maxed = t({1, 1, 1, 4});
    op(OpCode::MaxPool, averaged, -1, maxed, {2, 2, 0, 0, 0, 0, 2, 2});
    const std::int32_t bilinear = t({1, 4, 4, 4});
    op(OpCode::Resize, averaged, -1, bilinear, {0, 1, 0});
    const std::int32_t nearest = t({1, 8, 8, 4});
    op(OpCode::Resize, bilinear, -1, nearest, {0, 0, 1});
    const std::int32_t padded = t({1, 8, 8, 6});
    op(OpCode::Pad, nearest, -1, padded, {0, 0, 0, 0, 0, 2});
    // 8 * 8 * 6 = 384 elements, the same count as the padded tensor.
    const std::int32_t flat = t({1, 1, 384, 1});
    op(OpCode::Reshape, padded, -1, flat);
    const std::int32_t joined = t({1, 2, 2, 8});
    op(OpCode::Concat, gated, averaged, joined, {3});
    // Stride 2 with a 2x2 kernel and no padding turns 2 rows into (2 - 1) * 2 + 2 = 4.
    const std::int32_t up = t({1, 4, 4, 1});
    conv(OpCode::TransposeConv, joined, up, {2, 2, 1, 0, 0, 0, 2, 2}, 2 * 2 * 8, 1);
    // Aimed at an existing tensor, so that up remains the last one added, which the test relies on
    // for its output index.
    op(static_cast<OpCode>(0), up, -1, maxed);
    return b;
}

TEST(NetRun, AllocatesNothing) {
    const ModelBuilder model = everyOpModel();
    // Output 0 is up and output 1 is flat, two places earlier; adding a tensor after flat shifts
    // these indices.
    const std::int32_t lastTensor = static_cast<std::int32_t>(model.shapes.size() - 1);
    Net net;
    ASSERT_TRUE(net.load(model.desc(0, lastTensor, lastTensor - 2, 2)));
    for (std::size_t i = 0; i < elementCount(net.shape(0)); ++i) {
        net.input()[i] = static_cast<float>(i % 7) * 0.5f - 1.0f;
    }

    // Sized to one slot per op before the count is read, since this vector allocates too.
    std::vector<std::int64_t> nanoseconds(net.ops().size());
    // Building and loading allocate, so only the difference counts. The first run is inside the
    // measured span: buffers set up lazily on first use would fail the test.
    const long before = allocationCount();
    net.run();
    net.run();
    net.runTimed(nanoseconds);
    // Taken before the expectations, so nothing they allocate is counted.
    const long during = allocationCount() - before;

    EXPECT_EQ(during, 0);
    EXPECT_NE(net.output(0)[0], 0.0f); // the run did reach the last op
}

} // namespace
} // namespace fx::test
