#pragma once

// Vectorised kernels with the plain kernels' results to the bit: every
// output value is computed with the same float32 operations in the same
// order, only several of them at once. The vector width is chosen at run
// time from what the processor offers. Opcodes without one here (Pad,
// Reshape, Concat, AvgPool) run the plain kernel.

#include "fx/nn/kernels.h"

namespace fx {

// An activation op folded into the convolution before it: the convolution
// writes the activation's output and its own output tensor stays unwritten.
enum class FusedActivation { None, Relu, Relu6, HardSwish };

// The fused activation on its own, in place, with the plain kernels' loops.
void applyFusedActivation(FusedActivation then, float* values, std::size_t count);

void fastConv2d(const Op& op, TensorIn in, TensorOut out,
                FusedActivation then = FusedActivation::None);
void fastDepthwiseConv2d(const Op& op, TensorIn in, TensorOut out,
                         FusedActivation then = FusedActivation::None);
void fastTransposeConv(const Op& op, TensorIn in, TensorOut out);

void fastHardSwish(TensorIn in, TensorOut out);
void fastRelu(TensorIn in, TensorOut out);
void fastRelu6(TensorIn in, TensorOut out);
void fastSigmoid(TensorIn in, TensorOut out);
void fastAdd(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out);
void fastMul(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out);
void fastGlobalAvgPool(TensorIn in, TensorOut out);
void fastMaxPool(const OpRecord& record, TensorIn in, TensorOut out);
void fastResize(const OpRecord& record, TensorIn in, TensorOut out);

// Name of the instruction set the fast kernels run on, e.g. "AVX2".
const char* vectorTargetName();

} // namespace fx
