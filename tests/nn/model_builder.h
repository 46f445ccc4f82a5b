#pragma once

// Supports: tests/nn and tests/models (descriptors made in memory).
// Builds small descriptors in memory for the runtime's tests and benchmarks.

#include "fx/nn/model_desc.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fx::test {

// Binary16 pattern of a value that binary16 holds exactly (zero or normal);
// throws std::invalid_argument for anything else.
std::uint16_t toHalf(float value);

// Independent decoder, in double, for the tests' reference computations.
double halfValue(std::uint16_t bits);

OpRecord makeRecord(OpCode code, std::int32_t in0, std::int32_t in1, std::int32_t out,
                    std::array<std::int32_t, 8> params = {});

struct ModelBuilder {
    std::vector<TensorShape> shapes;
    std::vector<OpRecord> ops;
    std::vector<std::uint16_t> halves;

    std::int32_t addTensor(TensorShape shape);
    // Appends values as binary16; answers the offset of the first.
    std::int32_t addWeights(const std::vector<float>& values);
    std::int32_t addHalves(const std::vector<std::uint16_t>& bits);
    void addOp(const OpRecord& record) { ops.push_back(record); }

    // The descriptor points into this builder: keep it alive while loading.
    ModelDesc desc(std::int32_t input, std::int32_t output0, std::int32_t output1 = -1,
                   std::int32_t numOutputs = 1) const;
};

} // namespace fx::test
