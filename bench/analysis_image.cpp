/*
 * Turns the photograph into analysis input: areas are picked in the image's top-down pixel rows,
 * while the worker's bytes come out bottom row first. The area from windowRect has the type
 * analysisImage averages over.
 */
#include "analysis_image.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace bench {

std::optional<host::Image> loadPhoto(std::string& error) {
    return host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
}

std::vector<std::uint8_t> analysisImage(const host::Image& image, host::ImageArea from, int width,
                                        int height) {
    const std::vector<float> rgb = host::averagedRgb(image, from, width, height, 0.0f, 255.0f);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The GPU reads back with the bottom row first.
        const std::size_t row = static_cast<std::size_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            const std::size_t in = (static_cast<std::size_t>(y) * width + x) * 3;
            const std::size_t out = (row + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // Rounds to nearest, since a bare cast would truncate; nothing clamps here, so the
                // averages must stay within 0 to 255.
                rgba[out + c] = static_cast<std::uint8_t>(std::lround(rgb[in + c]));
            }
            rgba[out + 3] = 255;
        }
    }
    return rgba;
}

host::ImageArea windowRect(const host::Image& image, const float roi[4]) {
    const auto toPixel = [](float uv, int size) {
        return std::clamp(static_cast<int>(std::lround(uv * static_cast<float>(size))), 0, size);
    };
    // Each edge is rounded on its own, not the width, so windows that meet share an edge: 0.25
    // plus 0.5 of 512 gives 128 to 384.
    const int x0 = toPixel(roi[0], image.width);
    const int x1 = toPixel(roi[0] + roi[2], image.width);
    // uv has y up, the image's rows run top-down.
    const int y0 = toPixel(1.0f - roi[1] - roi[3], image.height);
    const int y1 = toPixel(1.0f - roi[1], image.height);
    // Keeps the one-pixel minimum inside the image: at uv x 1.0 and width 512, x0 is 512, left 511
    // and the width 1.
    const int left = std::min(x0, image.width - 1);
    const int top = std::min(y0, image.height - 1);
    return {left, top, std::max(x1 - left, 1), std::max(y1 - top, 1)};
}

} // namespace bench
