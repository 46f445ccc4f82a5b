/*
 * Builds a small fixed network and supplies its input and the outputs worked out by hand. The
 * constructor adds tensors first, and the bare tensor numbers in the records rely on that order.
 * Weights go in before the records that carry their offsets.
 */
#include "synthetic_model.h"

namespace fx::test {

SyntheticModel::SyntheticModel() {
    builder.addTensor({1, 2, 2, 3}); // 0 input
    builder.addTensor({1, 2, 2, 2}); // 1
    builder.addTensor({1, 2, 2, 2}); // 2
    builder.addTensor({1, 1, 1, 2}); // 3
    builder.addTensor({1, 2, 2, 2}); // 4
    builder.addTensor({1, 2, 2, 2}); // 5
    builder.addTensor({1, 1, 8, 1}); // 6
    builder.addTensor({1, 1, 1, 4}); // 7

    builder.addWeights({7.0f}); // an unused element: the conv block starts odd
    // Three weights per output channel: (1, 1, 0.5) then (-1, 2, 0). The first pixel (1, 0, 2)
    // gives 1 + 0 + 1 = 2 and -1.
    convWeightOffset = builder.addWeights({1, 1, 0.5f, -1, 2, 0});
    std::vector<float> depthwise;
    // Each tap stores its two channels side by side, 1 for channel 0 and 0.5 for channel 1.
    for (int tap = 0; tap < 9; ++tap) {
        depthwise.push_back(1.0f);
        depthwise.push_back(0.5f);
    }
    const std::int32_t depthwiseOffset = builder.addWeights(depthwise);
    const std::int32_t depthwiseBias = builder.addWeights({1, -1});

    // The -1 in the bias word means there is no bias.
    builder.addOp(makeRecord(OpCode::Conv2D, 0, -1, 1, {1, 1, 1, 0, convWeightOffset, -1, 1, 1}));
    builder.addOp(makeRecord(OpCode::Relu, 1, -1, 2));
    builder.addOp(makeRecord(OpCode::GlobalAvgPool, 2, -1, 3, {2, 2, 1, 0, 0, 0, 2, 2}));
    builder.addOp(makeRecord(OpCode::Mul, 2, 3, 4));
    builder.addOp(makeRecord(OpCode::DepthwiseConv2D, 4, -1, 5,
                             {1, 1, 0, 0, depthwiseOffset, depthwiseBias, 3, 3}));
    builder.addOp(makeRecord(OpCode::Reshape, 5, -1, 6));
    builder.addOp(makeRecord(static_cast<OpCode>(0), 6, -1, 7));
}

const std::vector<float>& SyntheticModel::input() {
    static const std::vector<float> values = {1, 0, 2, 0, 1, -1, 2, 2, 0, -1, 0, 1};
    return values;
}

// Conv: (2, -1), (0.5, 2), (4, 2), (-0.5, 1); Relu: (2, 0), (0.5, 2), (4, 2),
// (0, 1); pooled (1.625, 1.25); gated (3.25, 0), (0.8125, 2.5), (6.5, 2.5),
// (0, 1.25). Every depthwise window covers all four pixels: 1 + 10.5625 and
// -1 + 0.5 * 6.25.
const std::vector<float>& SyntheticModel::expectedOutput0() {
    static const std::vector<float> values = {11.5625f, 2.125f, 11.5625f, 2.125f,
                                              11.5625f, 2.125f, 11.5625f, 2.125f};
    return values;
}

// The averages are taken after Relu: (2 + 0.5 + 4 + 0) / 4 and (0 + 2 + 2 + 1) / 4.
const std::vector<float>& SyntheticModel::expectedOutput1() {
    static const std::vector<float> values = {1.625f, 1.25f};
    return values;
}

} // namespace fx::test
