#pragma once

// Vectorised kernels with the plain kernels' results to the bit: every
// output value is computed with the same float32 operations in the same
// order, only several of them at once. The vector width is chosen at run
// time from what the processor offers. Opcodes without one here (Pad,
// Reshape, Concat, AvgPool) run the plain kernel.

#include "fx/nn/kernels.h"

#include <cstddef>
#include <cstdint>

namespace fx {

// One op folded into the kernel before it: applied to each value the kernel
// produces, with that op's own arithmetic, before the value leaves the
// registers. The folded op's input tensor then needs no memory round trip.
struct EpilogueStep {
    enum class Kind : std::int32_t { Relu, Relu6, HardSwish, Add, Mul };
    Kind kind = Kind::Relu;
    // Add and Mul: whether the running value is the first operand (the
    // operand order decides which NaN comes out), their own activation
    // code, and the other operand.
    bool valueFirst = true;
    std::int32_t activation = 0;
    const float* other = nullptr;
    // Channels per pixel of `other`: the kernel's channel count for a
    // tensor of the same size, fewer for one padded with zero channels
    // after its own, and 0 for one value per channel shared by all pixels.
    std::size_t otherChannels = 0;
    // Where the step's result goes; null when nothing reads it.
    float* store = nullptr;
};

// What a kernel does with its results: store them (unless `store` is null)
// and run them through `count` folded steps.
struct Epilogue {
    float* store = nullptr;
    const EpilogueStep* steps = nullptr;
    std::size_t count = 0;
};

// `out` gives the kernel's output shape, and its destination unless an
// epilogue is given. Convolutions take one only for kernels at most 64 rows
// high; taller ones run the plain loops.
void fastConv2d(const Op& op, TensorIn in, TensorOut out, const Epilogue* epilogue = nullptr);
void fastDepthwiseConv2d(const Op& op, TensorIn in, TensorOut out,
                         const Epilogue* epilogue = nullptr);
void fastTransposeConv(const Op& op, TensorIn in, TensorOut out);

void fastHardSwish(TensorIn in, TensorOut out);
void fastRelu(TensorIn in, TensorOut out);
void fastRelu6(TensorIn in, TensorOut out);
void fastSigmoid(TensorIn in, TensorOut out);
void fastAdd(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue = nullptr);
void fastMul(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out,
             const Epilogue* epilogue = nullptr);
void fastGlobalAvgPool(TensorIn in, TensorOut out);
void fastMaxPool(const OpRecord& record, TensorIn in, TensorOut out);
void fastResize(const OpRecord& record, TensorIn in, TensorOut out);

// out[i] = std::exp(x[i]) for i < n, bit for bit, mostly in vectors.
void fastExp(const float* x, float* out, std::size_t n);

// Tallest convolution kernel the fast paths take an epilogue for.
inline constexpr std::int32_t kMaxFastKernelRows = 64;

// Name of the instruction set the fast kernels run on, e.g. "AVX2".
const char* vectorTargetName();

// Floats in one of that instruction set's full vectors.
std::size_t vectorFloatLanes();

// Every instruction set the fast kernels were compiled for, as Highway's
// target bits; the dispatcher runs the best of them the processor has.
std::int64_t vectorTargetsBuilt();

} // namespace fx
