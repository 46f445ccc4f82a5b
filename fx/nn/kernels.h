#pragma once

// The kernels behind each opcode. They trust their arguments: Net::load has
// validated every index, count and weight range they rely on.

#include "fx/nn/model_desc.h"
#include "fx/nn/tensor_shape.h"

#include <cstddef>
#include <cstdint>

namespace fx {

struct Op;

struct TensorIn {
    const float* data;
    TensorShape shape;
};

struct TensorOut {
    float* data;
    TensorShape shape;
};

void conv2d(const Op& op, TensorIn in, TensorOut out);
void depthwiseConv2d(const Op& op, TensorIn in, TensorOut out);
void transposeConv(const Op& op, TensorIn in, TensorOut out);

void hardSwish(TensorIn in, TensorOut out);
void relu(TensorIn in, TensorOut out);
void relu6(TensorIn in, TensorOut out);
void sigmoid(TensorIn in, TensorOut out);
void add(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out);
void mul(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out);

void globalAvgPool(TensorIn in, TensorOut out);
void avgPool(const OpRecord& record, TensorIn in, TensorOut out);
void maxPool(const OpRecord& record, TensorIn in, TensorOut out);

void resize(const OpRecord& record, TensorIn in, TensorOut out);
void pad(const OpRecord& record, TensorIn in, TensorOut out);
void reshape(TensorIn in, TensorOut out);
void concat(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out);

// Applies a fused activation code in place (0 or unknown codes: none).
void applyActivation(std::int32_t code, float* values, std::size_t count);

} // namespace fx
