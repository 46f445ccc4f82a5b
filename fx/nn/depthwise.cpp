/*
 * Plain depthwise convolution: each output pixel starts from the bias, adds input times weight
 * channel by channel, and is activated once its sum is complete. The sums grow in the output
 * tensor itself, so it must not share memory with the input.
 */
#include "fx/nn/geometry.h"
#include "fx/nn/kernels.h"
#include "fx/nn/net.h"

#include <cstring>

namespace fx {

// One filter per channel (weights [kH][kW][C]); taps outside the input are
// left out, which equals zero padding.
void depthwiseConv2d(const Op& op, TensorIn in, TensorOut out) {
    const ConvParams params = ConvParams::of(op.record);
    const PlacedWindow window = slidingWindow(params.window, in.shape, out.shape);
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);

    for (std::int64_t oy = 0; oy < outH; ++oy) {
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            float* acc = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            std::memcpy(acc, op.bias.data(), channels * sizeof(float));
            window.forEachInsideTap(oy, ox, inH, inW, [&](std::size_t pixel, std::size_t tap) {
                // One channel count scales both indices, so input and output must have equally
                // many channels. With 16 channels, tap 2 uses weights 32 to 47.
                const float* value = in.data + pixel * channels;
                const float* weights = op.weights.data() + tap * channels;
                for (std::size_t c = 0; c < channels; ++c) {
                    acc[c] = acc[c] + value[c] * weights[c];
                }
            });
            applyActivation(params.window.activation, acc, channels);
        }
    }
}

} // namespace fx
