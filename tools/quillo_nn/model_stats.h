// Sizes and arithmetic of a network, read from its descriptor.
#pragma once

#include "fx/nn/model_desc.h"

#include <array>
#include <cstdint>

namespace quillo_nn {

struct ModelStats {
    std::int64_t tensors = 0;
    std::int64_t ops = 0;
    std::array<std::int64_t, fx::kMaxOpcode + 1> opsByOpcode = {}; // index = opcode
    std::int64_t weightElements = 0;                               // binary16 elements
    std::int64_t tensorElements = 0;                               // float32 values
    std::int64_t multiplyAdds = 0;                                 // convolution kernels, per run
};

ModelStats computeStats(const fx::ModelDesc& desc);

// Multiply-adds of one op's kernel per run; 0 for ops without weights.
std::int64_t multiplyAddsOf(const fx::OpRecord& record, const fx::ModelDesc& desc);

} // namespace quillo_nn
