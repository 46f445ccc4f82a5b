#pragma once

#include "fx/nn/tensor_shape.h"

#include <cstdint>
#include <initializer_list>

namespace fx {

// The opcodes a descriptor may hold, with the numbers the converter writes.
// The one list of them: the enum, the names in messages and the converter's
// table (tools/modelconv reads this list) all come from it.
#define FX_NN_OPCODES(X)                                                                           \
    X(Conv2D, 1)                                                                                   \
    X(DepthwiseConv2D, 2)                                                                          \
    X(HardSwish, 3)                                                                                \
    X(Relu, 4)                                                                                     \
    X(Relu6, 5)                                                                                    \
    X(Sigmoid, 6)                                                                                  \
    X(Add, 7)                                                                                      \
    X(Mul, 8)                                                                                      \
    X(GlobalAvgPool, 9)                                                                            \
    X(AvgPool, 10)                                                                                 \
    X(MaxPool, 11)                                                                                 \
    X(Resize, 12)                                                                                  \
    X(Pad, 13)                                                                                     \
    X(Reshape, 14)                                                                                 \
    X(Concat, 15)                                                                                  \
    X(TransposeConv, 16)

enum class OpCode : std::int32_t {
#define FX_NN_OPCODE_ENUMERATOR(name, number) name = number,
    FX_NN_OPCODES(FX_NN_OPCODE_ENUMERATOR)
#undef FX_NN_OPCODE_ENUMERATOR
};

// The highest opcode number.
inline constexpr std::int32_t kMaxOpcode = [] {
    std::int32_t highest = 0;
    for (const std::int32_t number : {
#define FX_NN_OPCODE_NUMBER(name, number) number,
             FX_NN_OPCODES(FX_NN_OPCODE_NUMBER)
#undef FX_NN_OPCODE_NUMBER
         }) {
        highest = number > highest ? number : highest;
    }
    return highest;
}();

// The opcode's name ("Conv2D", ...); "unassigned" for a number no opcode has.
constexpr const char* opcodeName(std::int32_t opcode) {
    switch (opcode) {
#define FX_NN_OPCODE_NAME(name, number)                                                            \
    case number:                                                                                   \
        return #name;
        FX_NN_OPCODES(FX_NN_OPCODE_NAME)
#undef FX_NN_OPCODE_NAME
    default:
        return "unassigned";
    }
}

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
