/*
 * Runs one OpCase through a Net built just for it, and compares two float vectors bit by bit. A
 * null input tensor ends the run early with an empty result, which a later size check also
 * reports.
 */
#include "op_case.h"

#include "model_builder.h"

#include "fx/nn/net.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>

namespace fx::test {

std::vector<float> runCase(const OpCase& c) {
    ModelBuilder builder;
    for (const TensorShape& s : c.shapes) {
        builder.addTensor(s);
    }
    builder.addWeights(c.weights);
    builder.addOp(c.record);
    // The op writes the last tensor, so with three shapes the output is tensor 2.
    const auto outIndex = static_cast<std::int32_t>(c.shapes.size() - 1);
    Net net;
    EXPECT_TRUE(net.load(builder.desc(0, outIndex)));
    for (std::size_t t = 0; t < c.inputs.size(); ++t) {
        float* data = net.tensor(static_cast<std::int32_t>(t));
        EXPECT_NE(data, nullptr);
        if (data == nullptr) {
            return {};
        }
        EXPECT_EQ(c.inputs[t].size(), elementCount(net.shape(static_cast<std::int32_t>(t))));
        std::copy(c.inputs[t].begin(), c.inputs[t].end(), data);
    }
    net.run();
    const float* out = net.output(0);
    return std::vector<float>(out, out + elementCount(net.shape(outIndex)));
}

// The size assertion returns before the loop, which would otherwise read past the end of a shorter
// expected vector.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "element " << i << ": got " << actual[i] << ", want " << expected[i];
    }
}

} // namespace fx::test
