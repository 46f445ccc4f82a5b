#include "fx/nn/activation.h"
#include "fx/nn/exp.h"
#include "fx/nn/kernels.h"
#include "fx/nn/op_params.h"

namespace fx {
namespace {

template <typename Fn> void mapElements(TensorIn in, TensorOut out, Fn fn) {
    const std::size_t count = elementCount(out.shape);
    for (std::size_t i = 0; i < count; ++i) {
        out.data[i] = fn(in.data[i]);
    }
}

// A second operand is either full-size or broadcast per channel (read at
// i mod C); walking pixel by pixel keeps the inner loop unit-stride for both.
template <typename Fn>
void combine(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out, Fn fn) {
    const std::size_t count = elementCount(out.shape);
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);
    const std::size_t strideA = elementCount(a.shape) == count ? channels : 0;
    const std::size_t strideB = elementCount(b.shape) == count ? channels : 0;
    const std::size_t pixels = count / channels;
    for (std::size_t p = 0; p < pixels; ++p) {
        const float* pa = a.data + p * strideA;
        const float* pb = b.data + p * strideB;
        float* po = out.data + p * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            po[c] = fn(pa[c], pb[c]);
        }
    }
    applyActivation(ElementwiseParams::of(record).activation, out.data, count);
}

} // namespace

void applyActivation(std::int32_t code, float* values, std::size_t count) {
    if (code == static_cast<std::int32_t>(Activation::Relu)) {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = reluOf(values[i]);
        }
    } else if (code == static_cast<std::int32_t>(Activation::Relu6)) {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = relu6Of(values[i]);
        }
    }
}

void hardSwish(TensorIn in, TensorOut out) {
    mapElements(in, out, hardSwishOf);
}

void relu(TensorIn in, TensorOut out) {
    mapElements(in, out, reluOf);
}

void relu6(TensorIn in, TensorOut out) {
    mapElements(in, out, relu6Of);
}

void sigmoid(TensorIn in, TensorOut out) {
    // Unclamped on purpose: a large negative x gives exp(-x) = inf and 0. The
    // runtime's exp, not the library's, so that the fast kernel's bits are
    // these on every platform.
    mapElements(in, out, [](float x) { return 1.0f / (kernelExp(-x) + 1.0f); });
}

void add(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out) {
    combine(record, a, b, out, [](float x, float y) { return x + y; });
}

void mul(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out) {
    combine(record, a, b, out, [](float x, float y) { return x * y; });
}

} // namespace fx
