#include "fx/nn/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fx {
namespace {

struct Source {
    std::int64_t lower, upper;
    float fraction;
};

float scaleOf(std::int32_t inSize, std::int32_t outSize, bool alignCorners) {
    if (alignCorners && outSize > 1) {
        return static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1);
    }
    return static_cast<float>(inSize) / static_cast<float>(outSize);
}

// Source neighbours of one output row or column. The lower index is clamped
// at both ends: align corners together with half-pixel centres can place the
// last sample beyond the input.
Source sourceOf(std::int64_t o, float scale, bool halfPixel, std::int32_t inSize) {
    const float s =
        halfPixel ? (static_cast<float>(o) + 0.5f) * scale - 0.5f : static_cast<float>(o) * scale;
    const std::int64_t last = inSize - 1;
    const std::int64_t lower =
        std::clamp(static_cast<std::int64_t>(std::floor(s)), std::int64_t{0}, last);
    const std::int64_t upper = std::min(static_cast<std::int64_t>(std::ceil(s)), last);
    return {lower, std::max(upper, std::int64_t{0}), s - static_cast<float>(lower)};
}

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

void bilinear(const OpRecord& record, TensorIn in, TensorOut out) {
    const bool alignCorners = record.params[0] != 0;
    const bool halfPixel = record.params[1] != 0;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);
    const float scaleY = scaleOf(in.shape.h, out.shape.h, alignCorners);
    const float scaleX = scaleOf(in.shape.w, out.shape.w, alignCorners);

    for (std::int64_t oy = 0; oy < out.shape.h; ++oy) {
        const Source sy = sourceOf(oy, scaleY, halfPixel, in.shape.h);
        const float wy1 = sy.fraction;
        const float wy0 = 1.0f - wy1;
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            const Source sx = sourceOf(ox, scaleX, halfPixel, in.shape.w);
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
    if (record.params[2] == 1) {
        nearest(in, out);
    } else {
        bilinear(record, in, out);
    }
}

} // namespace fx
