/*
 * Plain 2-D convolution, one output pixel at a time: copy the bias in, add each input pixel the
 * window covers, then activate. conv2d places the window and passes 1x1 stride-1 cases to
 * pointwise; both paths add through accumulateTap. Sums build up in the output tensor itself, so
 * it must not share memory with the input.
 */
#include "fx/nn/geometry.h"
#include "fx/nn/kernels.h"
#include "fx/nn/net.h"

#include <cstring>

namespace fx {
namespace {

// Adds one input pixel's contribution through weights [C_in][C_out] to an
// output pixel: for each input channel one unit-stride sweep over C_out.
void accumulateTap(float* acc, const float* pixel, const float* weights, std::size_t cin,
                   std::size_t cout) {
    // Channel order affects how the float sums round; the fast kernel adds in this same order to
    // give identical bits.
    for (std::size_t ci = 0; ci < cin; ++ci) {
        const float v = pixel[ci];
        const float* row = weights + ci * cout;
        for (std::size_t co = 0; co < cout; ++co) {
            acc[co] = acc[co] + v * row[co];
        }
    }
}

// 1x1 stride-1 convolution between tensors of the same H and W: output
// pixel p reads input pixel p, with no padding or bounds arithmetic.
void pointwise(const Op& op, TensorIn in, TensorOut out) {
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t cout = static_cast<std::size_t>(out.shape.c);
    const std::size_t pixels =
        static_cast<std::size_t>(out.shape.h) * static_cast<std::size_t>(out.shape.w);
    const float* bias = op.bias.data();
    const std::int32_t activation = ConvParams::of(op.record).window.activation;
    for (std::size_t p = 0; p < pixels; ++p) {
        float* acc = out.data + p * cout;
        // The copy overwrites whatever the output held before, so the tensor needs no clearing;
        // activation must wait for the complete sum.
        std::memcpy(acc, bias, cout * sizeof(float));
        accumulateTap(acc, in.data + p * cin, op.weights.data(), cin, cout);
        applyActivation(activation, acc, cout);
    }
}

} // namespace

void conv2d(const Op& op, TensorIn in, TensorOut out) {
    const ConvParams params = ConvParams::of(op.record);
    const PlacedWindow window = slidingWindow(params.window, in.shape, out.shape);
    if (window.isPointwise(in.shape, out.shape)) {
        pointwise(op, in, out);
        return;
    }
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t cout = static_cast<std::size_t>(out.shape.c);
    const std::size_t tapStride = cin * cout;

    for (std::int64_t oy = 0; oy < outH; ++oy) {
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            float* acc = out.data + static_cast<std::size_t>(oy * outW + ox) * cout;
            std::memcpy(acc, op.bias.data(), cout * sizeof(float));
            // The callback gets indices, not float offsets: pixel is scaled by cin and tap by cin
            // * cout. With cin 2 and cout 4, tap 4 starts at weight 32.
            window.forEachInsideTap(oy, ox, inH, inW, [&](std::size_t pixel, std::size_t tap) {
                accumulateTap(acc, in.data + pixel * cin, op.weights.data() + tap * tapStride, cin,
                              cout);
            });
            applyActivation(params.window.activation, acc, cout);
        }
    }
}

} // namespace fx
