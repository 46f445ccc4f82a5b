#pragma once

#include "fx/nn/op_params.h"
#include "fx/nn/tensor_shape.h"

#include <cstddef>
#include <cstdint>

namespace fx {

// Leading padding of a sliding window. Same splits the total with the
// smaller half before; Valid pads nothing. 64-bit so that no table value can
// overflow.
inline std::int64_t padBefore(std::int32_t paddingWord, std::int64_t outSize, std::int64_t stride,
                              std::int64_t kernel, std::int64_t inSize) {
    if (paddingWord != static_cast<std::int32_t>(Padding::Same)) {
        return 0;
    }
    const std::int64_t total = (outSize - 1) * stride + kernel - inSize;
    return total > 0 ? total / 2 : 0;
}

// Leading padding of a transposed convolution, always derived from the sizes.
inline std::int64_t transposePadBefore(std::int64_t outSize, std::int64_t stride,
                                       std::int64_t kernel, std::int64_t inSize) {
    const std::int64_t total = kernel + stride * (inSize - 1) - outSize;
    return total > 0 ? total / 2 : 0;
}

// A window placed over tensors of known sizes, in the 64-bit arithmetic the
// kernels index with.
struct PlacedWindow {
    std::int64_t strideW = 1;
    std::int64_t strideH = 1;
    std::int64_t kernelH = 1;
    std::int64_t kernelW = 1;
    std::int64_t padTop = 0;
    std::int64_t padLeft = 0;

    // 1x1 stride 1 between tensors of the same H and W: output pixel p reads
    // input pixel p.
    bool isPointwise(const TensorShape& in, const TensorShape& out) const {
        return kernelH == 1 && kernelW == 1 && strideH == 1 && strideW == 1 && in.h == out.h &&
               in.w == out.w;
    }

    // Calls visit(pixel, tap) for each tap of output pixel (oy, ox) that lies
    // inside an input of inH x inW rows and columns, top row first and left
    // to right, as every kernel sums them: pixel = iy * inW + ix is the
    // input pixel and tap = ky * kernelW + kx the tap. Taps outside are left
    // out, which equals zero padding.
    template <typename Visit>
    void forEachInsideTap(std::int64_t oy, std::int64_t ox, std::int64_t inH, std::int64_t inW,
                          Visit visit) const {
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
                visit(static_cast<std::size_t>(iy * inW + ix),
                      static_cast<std::size_t>(ky * kernelW + kx));
            }
        }
    }

    // The output columns [first, end) whose whole window lies inside the
    // input's width: they need no bounds checks.
    struct Columns {
        std::int64_t first = 0;
        std::int64_t end = 0;
    };
    Columns insideColumns(std::int64_t inW, std::int64_t outW) const {
        Columns c;
        while (c.first < outW && c.first * strideW - padLeft < 0) {
            ++c.first;
        }
        c.end = c.first;
        while (c.end < outW && c.end * strideW - padLeft + kernelW <= inW) {
            ++c.end;
        }
        return c;
    }
};

// Convolution and pooling: padding as the padding word says.
inline PlacedWindow slidingWindow(const WindowParams& p, const TensorShape& in,
                                  const TensorShape& out) {
    return {p.strideW,
            p.strideH,
            p.kernelH,
            p.kernelW,
            padBefore(p.padding, out.h, p.strideH, p.kernelH, in.h),
            padBefore(p.padding, out.w, p.strideW, p.kernelW, in.w)};
}

// Transposed convolution: padding from the sizes, whatever the padding word.
inline PlacedWindow transposedWindow(const WindowParams& p, const TensorShape& in,
                                     const TensorShape& out) {
    return {p.strideW,
            p.strideH,
            p.kernelH,
            p.kernelW,
            transposePadBefore(out.h, p.strideH, p.kernelH, in.h),
            transposePadBefore(out.w, p.strideW, p.kernelW, in.w)};
}

} // namespace fx
