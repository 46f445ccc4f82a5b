// Supports: tests/nn/net_test.cpp.
#pragma once

#include "model_builder.h"

namespace fx::test {

// A small network of several ops with hand-checked results:
//   t1 = Conv2D 1x1 3->2 of the input, weights at an odd offset, no bias
//   t2 = Relu(t1); t3 = GlobalAvgPool(t2); t4 = Mul(t2, t3) broadcast
//   t5 = DepthwiseConv2D 3x3 of t4 with bias; t6 = Reshape(t5) to 1x1x8x1
//   an opcode-0 record aimed at t7, which stays untouched
// Outputs: output0 = t6, output1 = t3.
struct SyntheticModel {
    ModelBuilder builder;
    std::int32_t convWeightOffset = 0;

    SyntheticModel();
    ModelDesc desc() const { return builder.desc(0, 6, 3, 2); }

    static const std::vector<float>& input();
    static const std::vector<float>& expectedOutput0();
    static const std::vector<float>& expectedOutput1();
};

} // namespace fx::test
