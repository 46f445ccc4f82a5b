/*
 * Shrinks or resizes an RGBA image by averaging 16 bilinear taps for each output pixel, then
 * divides the colour by the averaged alpha. tapAt turns a coordinate into two texels and a weight
 * for one axis; lerp8 blends the four texels with them, in integers. Only the sum over the taps
 * and the final division are in float, so the places where rounding happens are part of the
 * result.
 */
#include "cpu_analysis_image.h"

#include <algorithm>
#include <cmath>

namespace testsupport {
namespace {

// One 8-bit lerp with an 8-bit weight, rounded.
int lerp8(int from, int to, int weight) {
    // Adding 128 rounds to nearest before the shift: 0 to 255 at weight 128 gives 32768 >> 8 =
    // 128. For a falling pair the shift rounds down, so 255 to 0 gives 255 - 127 = 128. Weights
    // stop at 255, so the second value is never taken whole.
    return from + ((weight * (to - from) + 128) >> 8);
}

struct Tap {
    int first;  // texel
    int second; // the next texel, clamped to the edge
    int weight; // of the second, in 256ths
};

// Where a tap at q (0..1 of the image) reads along one axis of size texels.
Tap tapAt(float q, int size) {
    // Keeping q half a texel from the edges makes fixed run from 0 to (size - 1) * 256.
    const float half = 0.5f / static_cast<float>(size);
    q = std::clamp(std::clamp(q, 0.0f, 1.0f), half, 1.0f - half);
    // Subtracting 128, half a texel, measures from texel centres. With size 4 and q 0.5 this is
    // 512 - 128 = 384: texel 1 with weight 128, halfway to texel 2.
    const int fixed = static_cast<int>(std::nearbyint(q * static_cast<float>(size) * 256.0f)) - 128;
    const int texel = fixed >> 8;
    return {std::clamp(texel, 0, size - 1), std::clamp(texel + 1, 0, size - 1), fixed & 255};
}

} // namespace

std::vector<std::uint8_t> cpuAnalysisImage(const std::vector<std::uint8_t>& rgba, int width,
                                           int height, int outWidth, int outHeight) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(outWidth) * outHeight * 4);
    const float stepX = 1.0f / static_cast<float>(outWidth);
    const float stepY = 1.0f / static_cast<float>(outHeight);
    const float toUnit = static_cast<float>(1.0 / 255.0);
    auto texel = [&](int x, int y, int c) {
        return static_cast<int>(rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
    };
    for (int y = 0; y < outHeight; ++y) {
        const float py = (static_cast<float>(y) + 0.5f) / static_cast<float>(outHeight);
        for (int x = 0; x < outWidth; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(outWidth);
            float sum[4] = {};
            for (int j = 0; j < 4; ++j) {
                // The offsets are -0.375, -0.125, 0.125 and 0.375 of an output pixel from its
                // centre.
                const Tap ty = tapAt(py + (static_cast<float>(j) - 1.5f) * 0.25f * stepY, height);
                for (int i = 0; i < 4; ++i) {
                    const Tap tx =
                        tapAt(px + (static_cast<float>(i) - 1.5f) * 0.25f * stepX, width);
                    for (int c = 0; c < 4; ++c) {
                        // Blend along x first, then y: each lerp rounds, so the other order could
                        // give different bytes.
                        const int bottom = lerp8(texel(tx.first, ty.first, c),
                                                 texel(tx.second, ty.first, c), tx.weight);
                        const int top = lerp8(texel(tx.first, ty.second, c),
                                              texel(tx.second, ty.second, c), tx.weight);
                        sum[c] += static_cast<float>(lerp8(bottom, top, ty.weight)) * toUnit;
                    }
                }
            }
            const float alpha = sum[3] / 16.0f;
            std::uint8_t* out = &image[(static_cast<std::size_t>(y) * outWidth + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // Nearly transparent pixels become black instead of being divided by a tiny alpha.
                // The clamp below catches colour greater than its alpha.
                const float value = alpha > 0.002f ? (sum[c] / 16.0f) / alpha : 0.0f;
                out[c] = static_cast<std::uint8_t>(
                    std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            }
            out[3] = static_cast<std::uint8_t>(std::nearbyint(alpha * 255.0f));
        }
    }
    return image;
}

} // namespace testsupport
