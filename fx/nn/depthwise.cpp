#include "fx/nn/geometry.h"
#include "fx/nn/kernels.h"
#include "fx/nn/net.h"

#include <cstring>

namespace fx {

// One filter per channel (weights [kH][kW][C]); taps outside the input are
// left out, which equals zero padding.
void depthwiseConv2d(const Op& op, TensorIn in, TensorOut out) {
    const std::int32_t* params = op.record.params;
    const std::int64_t strideW = params[0];
    const std::int64_t strideH = params[1];
    const std::int64_t kernelH = params[6];
    const std::int64_t kernelW = params[7];
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);
    const std::int64_t padTop = padBefore(params[2], outH, strideH, kernelH, inH);
    const std::int64_t padLeft = padBefore(params[2], outW, strideW, kernelW, inW);

    for (std::int64_t oy = 0; oy < outH; ++oy) {
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            float* acc = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            std::memcpy(acc, op.bias.data(), channels * sizeof(float));
            for (std::int64_t ky = 0; ky < kernelH; ++ky) {
                const std::int64_t iy = oy * strideH - padTop + ky;
                if (iy < 0 || iy >= inH) {
                    continue;
                }
                for (std::int64_t kx = 0; kx < kernelW; ++kx) {
                    const std::int64_t ix = ox * strideW - padLeft + kx;
                    if (ix < 0 || ix >= inW) {
                        continue;
                    }
                    const float* pixel =
                        in.data + static_cast<std::size_t>(iy * inW + ix) * channels;
                    const float* weights =
                        op.weights.data() + static_cast<std::size_t>(ky * kernelW + kx) * channels;
                    for (std::size_t c = 0; c < channels; ++c) {
                        acc[c] = acc[c] + pixel[c] * weights[c];
                    }
                }
            }
            applyActivation(params[3], acc, channels);
        }
    }
}

} // namespace fx
