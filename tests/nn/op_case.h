#pragma once

// Supports: tests/nn/ops_test.cpp, conv_cases_test.cpp, net_test.cpp.
// One op run through a real Net: the case lists its tensors (the op writes
// the last one), the record, the binary16-exact weights and the values fed to
// the other tensors.

#include "fx/nn/model_desc.h"

#include <ostream>
#include <string>
#include <vector>

namespace fx::test {

struct OpCase {
    std::string name;
    std::vector<TensorShape> shapes;
    OpRecord record;
    std::vector<float> weights;
    std::vector<std::vector<float>> inputs;
    std::vector<float> expected;
};

// Test listings show the case's name, not its bytes.
inline void PrintTo(const OpCase& c, std::ostream* os) {
    *os << c.name;
}

// Loads a one-op network, fills tensors 0.. with the case's inputs, runs it
// and answers the output tensor.
std::vector<float> runCase(const OpCase& c);

// Bit-for-bit equality, so that -0.0 and rounding differences show.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected);

} // namespace fx::test
