// Where a bilinear resize reads from: shared by the plain and the fast kernel,
// so both give the same neighbours and fractions.
#pragma once

#include "fx/nn/op_params.h"
#include "fx/nn/tensor_shape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace fx {

struct ResizeSource {
    std::int64_t lower, upper;
    float fraction;
};

inline float resizeScale(std::int32_t inSize, std::int32_t outSize, bool alignCorners) {
    if (alignCorners && outSize > 1) {
        return static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1);
    }
    return static_cast<float>(inSize) / static_cast<float>(outSize);
}

// Source neighbours of one output row or column. The lower index is clamped
// at both ends: align corners together with half-pixel centres can place the
// last sample beyond the input.
inline ResizeSource resizeSource(std::int64_t o, float scale, bool halfPixel, std::int32_t inSize) {
    const float s =
        halfPixel ? (static_cast<float>(o) + 0.5f) * scale - 0.5f : static_cast<float>(o) * scale;
    const std::int64_t last = inSize - 1;
    const std::int64_t lower =
        std::clamp(static_cast<std::int64_t>(std::floor(s)), std::int64_t{0}, last);
    const std::int64_t upper = std::min(static_cast<std::int64_t>(std::ceil(s)), last);
    return {lower, std::max(upper, std::int64_t{0}), s - static_cast<float>(lower)};
}

// Where every output row and column of one bilinear resize reads from.
struct BilinearSources {
    float scaleY = 1.0f;
    float scaleX = 1.0f;
    bool halfPixel = false;
    std::int32_t inH = 1;
    std::int32_t inW = 1;

    ResizeSource row(std::int64_t oy) const { return resizeSource(oy, scaleY, halfPixel, inH); }
    ResizeSource column(std::int64_t ox) const { return resizeSource(ox, scaleX, halfPixel, inW); }
};

inline BilinearSources bilinearSources(const ResizeParams& params, const TensorShape& in,
                                       const TensorShape& out) {
    const bool alignCorners = params.alignCorners != 0;
    return {resizeScale(in.h, out.h, alignCorners), resizeScale(in.w, out.w, alignCorners),
            params.halfPixelCenters != 0, in.h, in.w};
}

// The four neighbours of one output pixel with their row and column weights,
// in the order both kernels sum them: upper-left, upper-right, lower-left,
// lower-right (rows and columns as the input stores them).
struct BilinearTaps {
    const float* pixel[4];
    float rowWeight[4];
    float columnWeight[4];
};

inline BilinearTaps bilinearTaps(const float* data, std::int64_t width, std::size_t channels,
                                 const ResizeSource& sy, const ResizeSource& sx) {
    const float wy1 = sy.fraction;
    const float wy0 = 1.0f - wy1;
    const float wx1 = sx.fraction;
    const float wx0 = 1.0f - wx1;
    const auto at = [&](std::int64_t y, std::int64_t x) {
        return data + static_cast<std::size_t>(y * width + x) * channels;
    };
    return {{at(sy.lower, sx.lower), at(sy.lower, sx.upper), at(sy.upper, sx.lower),
             at(sy.upper, sx.upper)},
            {wy0, wy0, wy1, wy1},
            {wx0, wx1, wx0, wx1}};
}

} // namespace fx
