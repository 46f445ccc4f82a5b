#pragma once

#include "fx/nn/tensor_shape.h"

#include <cstdint>

namespace fx {

enum class OpCode : std::int32_t {
    Conv2D = 1,
    DepthwiseConv2D = 2,
    HardSwish = 3,
    Relu = 4,
    Relu6 = 5,
    Sigmoid = 6,
    Add = 7,
    Mul = 8,
    GlobalAvgPool = 9,
    AvgPool = 10,
    MaxPool = 11,
    Resize = 12,
    Pad = 13,
    Reshape = 14,
    Concat = 15,
    TransposeConv = 16,
};

// Fused activation word; any other value means none.
enum class Activation : std::int32_t { None = 0, Relu = 1, Relu6 = 2 };

// Padding word; any value other than Same means Valid.
enum class Padding : std::int32_t { Same = 0, Valid = 1 };

// One op as compiled into a descriptor: twelve int32 words.
struct OpRecord {
    std::int32_t opcode = 0;
    std::int32_t in0 = 0;
    std::int32_t in1 = -1;
    std::int32_t out = 0;
    std::int32_t params[8] = {};
};

// A compiled-in network: shape table, op table and binary16 weights.
struct ModelDesc {
    const TensorShape* shapes = nullptr;
    std::int32_t numShapes = 0;
    const OpRecord* ops = nullptr;
    std::int32_t numOps = 0;
    const std::uint16_t* weights = nullptr;
    std::int32_t numWeights = 0;
    std::int32_t input = 0;
    std::int32_t output0 = 0;
    std::int32_t output1 = -1;
    std::int32_t numOutputs = 1;
};

} // namespace fx
