// TransposeConv whose kernel equals its stride with no padding (the
// segmentation networks' 2x2 up-sampling output): each output pixel then
// receives exactly one dot product, bias + sum over input channels from 0.
// Lanes hold neighbouring input pixels, so every lane keeps the plain
// kernel's sequential order over input channels. Other geometries run the
// plain kernel.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fx/nn/fast/transpose_conv_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/fast/vectors-inl.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/geometry.h"
#include "fx/nn/net.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

// Dot products kept in registers at once: output channels times taps.
constexpr std::size_t kMaxDots = 8;

void TransposeConvImpl(const Op& op, TensorIn in, TensorOut out) {
    const std::int32_t* params = op.record.params;
    const std::int64_t strideW = params[0];
    const std::int64_t strideH = params[1];
    const std::int64_t kernelH = params[6];
    const std::int64_t kernelW = params[7];
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t cin = static_cast<std::size_t>(in.shape.c);
    const std::size_t cout = static_cast<std::size_t>(out.shape.c);
    const std::size_t dots = static_cast<std::size_t>(kernelH * kernelW) * cout;
    const bool tiles = kernelH == strideH && kernelW == strideW && out.shape.h == inH * strideH &&
                       outW == inW * strideW;
    if (!tiles || dots > kMaxDots) {
        transposeConv(op, in, out);
        return;
    }

    const FullTag d;
    const hn::RebindToSigned<FullTag> di;
    using V = hn::Vec<FullTag>;
    const std::size_t n = hn::Lanes(d);
    // Lane i reads input pixel i of the block: channel stride cin apart.
    const auto lanePixels = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<std::int32_t>(cin)));
    const std::size_t taps = static_cast<std::size_t>(kernelH * kernelW);
    const std::size_t filterStride = taps * cin;
    float lanes[kMaxDots][hn::MaxLanes(d)];

    // Dot k = co * taps + tap: its weights, and where it lands relative to the
    // output pixel (iy * sH, ix * sW).
    const float* filters[kMaxDots];
    std::size_t landing[kMaxDots];
    float biases[kMaxDots];
    for (std::size_t k = 0; k < dots; ++k) {
        const std::size_t co = k / taps;
        const std::size_t ky = (k % taps) / static_cast<std::size_t>(kernelW);
        const std::size_t kx = (k % taps) % static_cast<std::size_t>(kernelW);
        filters[k] = op.weights.data() + co * filterStride + (k % taps) * cin;
        landing[k] = (ky * static_cast<std::size_t>(outW) + kx) * cout + co;
        biases[k] = op.bias[co];
    }
    const std::size_t laneStep = static_cast<std::size_t>(strideW) * cout;
    const auto pixelBase = [&](std::int64_t iy, std::int64_t ix) {
        return out.data + static_cast<std::size_t>(iy * strideH * outW + ix * strideW) * cout;
    };

    for (std::int64_t iy = 0; iy < inH; ++iy) {
        const float* rowIn = in.data + static_cast<std::size_t>(iy * inW) * cin;
        std::int64_t ix = 0;
        for (; ix + static_cast<std::int64_t>(n) <= inW; ix += static_cast<std::int64_t>(n)) {
            const float* block = rowIn + static_cast<std::size_t>(ix) * cin;
            V acc[kMaxDots];
            for (std::size_t k = 0; k < dots; ++k) {
                acc[k] = hn::Zero(d);
            }
            for (std::size_t ci = 0; ci < cin; ++ci) {
                const V v = hn::GatherIndex(d, block + ci, lanePixels);
                for (std::size_t k = 0; k < dots; ++k) {
                    acc[k] = MulThenAdd(acc[k], v, hn::Set(d, filters[k][ci]));
                }
            }
            for (std::size_t k = 0; k < dots; ++k) {
                hn::StoreU(acc[k], d, lanes[k]);
            }
            float* base = pixelBase(iy, ix);
            for (std::size_t k = 0; k < dots; ++k) {
                float* target = base + landing[k];
                for (std::size_t i = 0; i < n; ++i) {
                    target[i * laneStep] = biases[k] + lanes[k][i];
                }
            }
        }
        for (; ix < inW; ++ix) {
            const float* pixel = rowIn + static_cast<std::size_t>(ix) * cin;
            for (std::size_t k = 0; k < dots; ++k) {
                float dot = 0.0f;
                for (std::size_t ci = 0; ci < cin; ++ci) {
                    dot = dot + pixel[ci] * filters[k][ci];
                }
                pixelBase(iy, ix)[landing[k]] = biases[k] + dot;
            }
        }
    }
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
HWY_EXPORT(TransposeConvImpl);

void fastTransposeConv(const Op& op, TensorIn in, TensorOut out) {
    HWY_DYNAMIC_DISPATCH(TransposeConvImpl)(op, in, out);
}
} // namespace fx
#endif
