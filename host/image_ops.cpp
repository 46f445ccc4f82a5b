/*
 * Resizes RGBA8 images, converts them between straight and premultiplied alpha, and averages an
 * area down to RGB floats. Each function leaves its source untouched and returns a new result,
 * sharing no state with the others.
 */
#include "host/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace host {

// An empty source or a target size of zero or less gives an empty image; an equal size gives a
// plain copy. The four channels are blended independently, without weighting colour by alpha.
Image resampleBilinear(const Image& source, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0) {
        return Image{};
    }
    if (width == source.width && height == source.height) {
        return source;
    }
    Image result(width, height);
    const double scaleX = static_cast<double>(source.width) / width;
    const double scaleY = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double sy = std::clamp((y + 0.5) * scaleY - 0.5, 0.0, source.height - 1.0);
        const int y0 = static_cast<int>(sy);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            // The half-pixel shifts line up pixel centres. From 4 to 2 pixels wide, x = 0 samples
            // at 0.5 and x = 1 at 2.5; from 2 to 4, x = 0 would fall at -0.25 and is clamped to 0.
            const double sx = std::clamp((x + 0.5) * scaleX - 0.5, 0.0, source.width - 1.0);
            const int x0 = static_cast<int>(sx);
            // On the last column x0 + 1 would lie outside the image, so the pixel is blended with
            // itself.
            const int x1 = std::min(x0 + 1, source.width - 1);
            const double fx = sx - x0;
            const std::uint8_t* a = source.pixel(x0, y0);
            const std::uint8_t* b = source.pixel(x1, y0);
            const std::uint8_t* c = source.pixel(x0, y1);
            const std::uint8_t* d = source.pixel(x1, y1);
            std::uint8_t* out = result.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                const double top = a[k] + (b[k] - a[k]) * fx;
                const double bottom = c[k] + (d[k] - c[k]) * fx;
                out[k] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
            }
        }
    }
    return result;
}

Image premultiplyAlpha(const Image& source) {
    Image result = source;
    for (std::size_t i = 0; i + 3 < result.rgba.size(); i += 4) {
        const unsigned alpha = result.rgba[i + 3];
        for (std::size_t k = 0; k < 3; ++k) {
            // Rounded x * a / 255 without floating point.
            const unsigned product = result.rgba[i + k] * alpha + 128;
            // For x = 200 and a = 128, product is 25728; adding its high part, 100, and shifting
            // gives 100, the rounded value of 100.39. With a = 255 the result is x itself.
            result.rgba[i + k] = static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
        }
    }
    return result;
}

Image unpremultiplyAlpha(const Image& source) {
    Image result = source;
    for (std::size_t i = 0; i + 3 < result.rgba.size(); i += 4) {
        const unsigned alpha = result.rgba[i + 3];
        if (alpha == 255) {
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const unsigned colour =
                alpha == 0 ? 0 : (result.rgba[i + k] * 255u + alpha / 2) / alpha;
            // A colour larger than its alpha would pass 255, as 200 at alpha 100 gives 510, so it
            // is capped.
            result.rgba[i + k] = static_cast<std::uint8_t>(std::min(colour, 255u));
        }
    }
    return result;
}

// The area must lie inside the image, since pixel() does no bounds check. Alpha is ignored.
std::vector<float> averagedRgb(const Image& image, ImageArea from, int width, int height, float lo,
                               float hi) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Each output pixel averages the source pixels that fall inside it.
    const auto span = [](int o, int size, int count) {
        // Neighbouring spans meet without gaps: 10 pixels into 4 gives 0-2, 2-5, 5-7 and 7-10,
        // ends excluded. When enlarging, the begin + 1 keeps at least one pixel in each span, so
        // the mean never divides by zero.
        const int begin = o * size / count;
        const int end = std::max((o + 1) * size / count, begin + 1);
        return std::pair{begin, end};
    };
    for (int oy = 0; oy < height; ++oy) {
        const auto [y0, y1] = span(oy, from.height, height);
        for (int ox = 0; ox < width; ++ox) {
            const auto [x0, x1] = span(ox, from.width, width);
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        sum += image.pixel(from.x + x, from.y + y)[c];
                    }
                }
                const float mean = sum / static_cast<float>((y1 - y0) * (x1 - x0));
                // With lo = -1 and hi = 1, a mean of 51 becomes -0.6.
                out.push_back(lo + (hi - lo) * mean / 255.0f);
            }
        }
    }
    return out;
}

} // namespace host
