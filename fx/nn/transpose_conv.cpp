/*
 * Runs a transposed convolution by accumulating into the output buffer. The output is first filled
 * with the bias, then input pixels add their share to the output pixels under their kernel window.
 * Windows may overlap, so the fill has to be complete before the first addition.
 */
#include "fx/nn/geometry.h"
#include "fx/nn/kernels.h"
#include "fx/nn/net.h"

#include <cstring>

namespace fx {

// Scatter form: every input pixel adds, through each kernel tap, a dot
// product over input channels (weights [C_out][kH][kW][C_in]) to one output
// pixel. The padding word is ignored and no activation is applied.
void transposeConv(const Op& op, TensorIn in, TensorOut out) {
    const ConvParams params = ConvParams::of(op.record);
    // The names bind by position: strides come width first, kernel sizes height first.
    const auto [strideW, strideH, kernelH, kernelW, padTop, padLeft] =
        transposedWindow(params.window, in.shape, out.shape);
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outH = out.shape.h;
    const std::int64_t outW = out.shape.w;
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t cout = static_cast<std::size_t>(out.shape.c);
    // Distance between the weights of neighbouring output channels at the same tap: 3 x 3 taps
    // over 8 input channels make 72 floats.
    const std::size_t filterStride = static_cast<std::size_t>(kernelH * kernelW) * cin;

    const std::size_t pixels = static_cast<std::size_t>(outH * outW);
    for (std::size_t p = 0; p < pixels; ++p) {
        std::memcpy(out.data + p * cout, op.bias.data(), cout * sizeof(float));
    }

    for (std::int64_t iy = 0; iy < inH; ++iy) {
        for (std::int64_t ix = 0; ix < inW; ++ix) {
            const float* pixel = in.data + static_cast<std::size_t>(iy * inW + ix) * cin;
            for (std::int64_t ky = 0; ky < kernelH; ++ky) {
                // With stride 2, top padding 1 and 3 taps, input row 0 covers output rows -1 to 1
                // and input row 1 covers 1 to 3. Row -1 is skipped and row 1 receives both.
                const std::int64_t oy = iy * strideH - padTop + ky;
                if (oy < 0 || oy >= outH) {
                    continue;
                }
                for (std::int64_t kx = 0; kx < kernelW; ++kx) {
                    const std::int64_t ox = ix * strideW - padLeft + kx;
                    if (ox < 0 || ox >= outW) {
                        continue;
                    }
                    float* target = out.data + static_cast<std::size_t>(oy * outW + ox) * cout;
                    const float* tap =
                        op.weights.data() + static_cast<std::size_t>(ky * kernelW + kx) * cin;
                    for (std::size_t co = 0; co < cout; ++co) {
                        const float* filter = tap + co * filterStride;
                        // The dot product is summed apart and added once; adding each term
                        // straight to the target would round differently.
                        float dot = 0.0f;
                        for (std::size_t ci = 0; ci < cin; ++ci) {
                            dot = dot + pixel[ci] * filter[ci];
                        }
                        target[co] = target[co] + dot;
                    }
                }
            }
        }
    }
}

} // namespace fx
