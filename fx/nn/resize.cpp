/*
 * Resizes the rows and columns of a tensor, either copying one input pixel per output pixel or
 * blending four. resize() reads the op's parameters and picks the path: nearest() works from the
 * two shapes alone, while bilinear() takes neighbours and weights from the shared source helpers.
 * Both step through pixels with the input's channel count, so the output must have the same one.
 */
#include "fx/nn/kernels.h"
#include "fx/nn/op_params.h"
#include "fx/nn/resize_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fx {
namespace {

void nearest(TensorIn in, TensorOut out) {
    const std::int64_t inH = in.shape.h, inW = in.shape.w;
    const std::int64_t outH = out.shape.h, outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);
    for (std::int64_t oy = 0; oy < outH; ++oy) {
        // Integer division rounds down: going from 4 rows to 6, output row 5 reads 4 * 5 / 6 = 3.
        const std::int64_t y = std::min(inH * oy / outH, inH - 1);
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const std::int64_t x = std::min(inW * ox / outW, inW - 1);
            std::memcpy(out.data + static_cast<std::size_t>(oy * outW + ox) * channels,
                        in.data + static_cast<std::size_t>(y * inW + x) * channels,
                        channels * sizeof(float));
        }
    }
}

void bilinear(const ResizeParams& params, TensorIn in, TensorOut out) {
    const BilinearSources sources = bilinearSources(params, in.shape, out.shape);
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);

    for (std::int64_t oy = 0; oy < out.shape.h; ++oy) {
        const ResizeSource sy = sources.row(oy);
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const ResizeSource sx = sources.column(ox);
            // At an edge two taps can name the same pixel. With 2 columns stretched to 4 and
            // half-pixel centres, column 0 lands at -0.25, so pixel 0 gets the weights 1.25 and
            // -0.25, which still add up to 1.
            const BilinearTaps t = bilinearTaps(in.data, inW, channels, sy, sx);
            float* target = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            // Left to right, each product rounded in turn: the rounding is part
            // of the result.
            for (std::size_t c = 0; c < channels; ++c) {
                target[c] = t.pixel[0][c] * t.rowWeight[0] * t.columnWeight[0] +
                            t.pixel[1][c] * t.rowWeight[1] * t.columnWeight[1] +
                            t.pixel[2][c] * t.rowWeight[2] * t.columnWeight[2] +
                            t.pixel[3][c] * t.rowWeight[3] * t.columnWeight[3];
            }
        }
    }
}

} // namespace

void resize(const OpRecord& record, TensorIn in, TensorOut out) {
    const ResizeParams params = ResizeParams::of(record);
    if (params.nearest()) {
        nearest(in, out);
    } else {
        bilinear(params, in, out);
    }
}

} // namespace fx
