/*
 * Averages part of a picture down to RGBA bytes laid out like a GPU readback, and converts a uv
 * window into the pixel rectangle that can select that part. Both functions turn y over, because
 * the picture's rows run top-down.
 */
#include "analysis_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bench {

std::vector<std::uint8_t> analysisImage(const models_test::RgbPicture& picture,
                                        models_test::Rect from, int width, int height) {
    const std::vector<float> rgb = models_test::squeeze(picture, from, width, height, 0.0f, 255.0f);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The GPU reads back with the bottom row first.
        const std::size_t row = static_cast<std::size_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            // Input has three floats a pixel, output four bytes. With height 4, input row 0 lands
            // in output row 3.
            const std::size_t in = (static_cast<std::size_t>(y) * width + x) * 3;
            const std::size_t out = (row + x) * 4;
            for (int c = 0; c < 3; ++c) {
                rgba[out + c] = static_cast<std::uint8_t>(std::lround(rgb[in + c]));
            }
            rgba[out + 3] = 255;
        }
    }
    return rgba;
}

models_test::Rect windowRect(const models_test::RgbPicture& picture, const float roi[4]) {
    const auto toPixel = [](float uv, int size) {
        return std::clamp(static_cast<int>(std::lround(uv * static_cast<float>(size))), 0, size);
    };
    const int x0 = toPixel(roi[0], picture.width);
    const int x1 = toPixel(roi[0] + roi[2], picture.width);
    // uv has y up, the picture's rows run top-down.
    const int y0 = toPixel(1.0f - roi[1] - roi[3], picture.height);
    const int y1 = toPixel(1.0f - roi[1], picture.height);
    // An edge clamped to the full width is no valid first pixel, so a window wholly off the right
    // side still yields the last column.
    const int left = std::min(x0, picture.width - 1);
    const int top = std::min(y0, picture.height - 1);
    return {left, top, std::max(x1 - left, 1), std::max(y1 - top, 1)};
}

} // namespace bench
