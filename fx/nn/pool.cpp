/*
 * Reduces pixels to averages or maxima, separately for each channel. avgPool and maxPool hand
 * slideWindow a start value, a step per tap and a finishing step, while globalAvgPool sums the
 * whole picture directly. Results accumulate in the output buffer itself, so it must not overlap
 * the input.
 */
#include "fx/nn/geometry.h"
#include "fx/nn/kernels.h"

#include <algorithm>

namespace fx {
namespace {

// Visits the inside taps of every output pixel's window in ascending order;
// visit(acc, tapPixel) folds one tap, finish(acc, taps) completes the pixel.
template <typename Init, typename Visit, typename Finish>
void slideWindow(const OpRecord& record, TensorIn in, TensorOut out, Init init, Visit visit,
                 Finish finish) {
    const WindowParams params = PoolParams::of(record).window;
    const PlacedWindow win = slidingWindow(params, in.shape, out.shape);
    const std::int64_t inH = in.shape.h;
    const std::int64_t inW = in.shape.w;
    const std::int64_t outW = out.shape.w;
    const std::size_t channels = static_cast<std::size_t>(out.shape.c);
    for (std::int64_t oy = 0; oy < out.shape.h; ++oy) {
        for (std::int64_t ox = 0; ox < outW; ++ox) {
            float* acc = out.data + static_cast<std::size_t>(oy * outW + ox) * channels;
            std::fill(acc, acc + channels, init);
            // Counts only taps inside the input, which near an edge can be fewer than kernelH *
            // kernelW.
            int taps = 0;
            win.forEachInsideTap(oy, ox, inH, inW, [&](std::size_t pixel, std::size_t) {
                visit(acc, in.data + pixel * channels, channels);
                ++taps;
            });
            finish(acc, taps, channels);
            // The activation must follow finish: four taps summing to 20 average to 5, which Relu6
            // keeps, whereas clamping the sum first would give 6 / 4 = 1.5.
            applyActivation(params.activation, acc, channels);
        }
    }
}

} // namespace

void globalAvgPool(TensorIn in, TensorOut out) {
    const std::size_t channels = static_cast<std::size_t>(in.shape.c);
    const std::size_t pixels =
        static_cast<std::size_t>(in.shape.h) * static_cast<std::size_t>(in.shape.w);
    std::fill(out.data, out.data + channels, 0.0f);
    for (std::size_t p = 0; p < pixels; ++p) {
        const float* pixel = in.data + p * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            out.data[c] = out.data[c] + pixel[c];
        }
    }
    // Needs at least one pixel. Pixels [1 10] and [3 20] sum to [4 30] and divide to [2 15].
    const float divisor = static_cast<float>(pixels);
    for (std::size_t c = 0; c < channels; ++c) {
        out.data[c] = out.data[c] / divisor;
    }
}

void avgPool(const OpRecord& record, TensorIn in, TensorOut out) {
    slideWindow(
        record, in, out, 0.0f,
        [](float* acc, const float* tap, std::size_t n) {
            for (std::size_t c = 0; c < n; ++c) {
                acc[c] = acc[c] + tap[c];
            }
        },
        [](float* acc, int taps, std::size_t n) {
            // Padding taps never count; an empty window divides by 1.
            const float divisor = static_cast<float>(taps > 0 ? taps : 1);
            // A 3x3 window at a corner with four taps inside divides by 4, not 9.
            for (std::size_t c = 0; c < n; ++c) {
                acc[c] = acc[c] / divisor;
            }
        });
}

void maxPool(const OpRecord& record, TensorIn in, TensorOut out) {
    // The start value lies far below ordinary inputs, so -3 and -1 give -1; starting from 0 would
    // give 0.
    slideWindow(
        record, in, out, -1e30f,
        [](float* acc, const float* tap, std::size_t n) {
            for (std::size_t c = 0; c < n; ++c) {
                // A NaN tap fails the comparison and leaves the running maximum unchanged.
                acc[c] = tap[c] > acc[c] ? tap[c] : acc[c];
            }
        },
        [](float*, int, std::size_t) {});
}

} // namespace fx
