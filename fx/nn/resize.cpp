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
    const bool alignCorners = params.alignCorners != 0;
    const bool halfPixel = params.halfPixelCenters != 0;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);
    const float scaleY = resizeScale(in.shape.h, out.shape.h, alignCorners);
    const float scaleX = resizeScale(in.shape.w, out.shape.w, alignCorners);

    for (std::int64_t oy = 0; oy < out.shape.h; ++oy) {
        const ResizeSource sy = resizeSource(oy, scaleY, halfPixel, in.shape.h);
        const float wy1 = sy.fraction;
        const float wy0 = 1.0f - wy1;
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const ResizeSource sx = resizeSource(ox, scaleX, halfPixel, in.shape.w);
            const float wx1 = sx.fraction;
            const float wx0 = 1.0f - wx1;
            const float* p00 =
                in.data + static_cast<std::size_t>(sy.lower * inW + sx.lower) * channels;
            const float* p01 =
                in.data + static_cast<std::size_t>(sy.lower * inW + sx.upper) * channels;
            const float* p10 =
                in.data + static_cast<std::size_t>(sy.upper * inW + sx.lower) * channels;
            const float* p11 =
                in.data + static_cast<std::size_t>(sy.upper * inW + sx.upper) * channels;
            float* target = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            // Left to right, each product rounded in turn: the rounding is part
            // of the result.
            for (std::size_t c = 0; c < channels; ++c) {
                target[c] = p00[c] * wy0 * wx0 + p01[c] * wy0 * wx1 + p10[c] * wy1 * wx0 +
                            p11[c] * wy1 * wx1;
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
