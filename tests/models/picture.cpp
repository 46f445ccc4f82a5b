/*
 * Decodes a PNG into packed 8-bit RGB through libpng's simplified API, then box-averages a
 * rectangle of it down to a chosen size and maps the byte range linearly onto a float range. The
 * two steps share only the picture struct, so one decoded picture can feed several crops. The
 * averaging takes its indexes as they come, so the rectangle must lie inside the picture.
 */
#include "picture.h"

#include <png.h>

namespace models_test {

std::optional<RgbPicture> loadRgbPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    // PNG_IMAGE_SIZE and the final read both go by the format, so it has to be set before the
    // buffer is sized.
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::vector<float> squeeze(const RgbPicture& picture, Rect from, int width, int height, float lo,
                           float hi) {
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Each output pixel averages the source pixels that fall inside it.
    const auto span = [](int o, int size, int count) {
        const int begin = o * size / count;
        // Rounding down makes neighbouring spans meet: size 5 to count 2 gives [0, 2) and [2, 5).
        // When enlarging, begin + 1 keeps one source pixel per output, so the mean never divides
        // by zero.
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
                        const std::size_t at = (static_cast<std::size_t>(from.y + y) *
                                                    static_cast<std::size_t>(picture.width) +
                                                static_cast<std::size_t>(from.x + x)) *
                                                   3 +
                                               static_cast<std::size_t>(c);
                        sum += picture.rgb[at];
                    }
                }
                const float mean = sum / static_cast<float>((y1 - y0) * (x1 - x0));
                out.push_back(lo + (hi - lo) * mean / 255.0f);
            }
        }
    }
    return out;
}

} // namespace models_test
