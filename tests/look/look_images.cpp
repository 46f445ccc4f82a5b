/*
 * Fills byte buffers with test pictures, four bytes per pixel and row after row from the bottom,
 * for use as input textures. Each builder sizes its buffer for the whole picture first and then
 * has put store one pixel at a time, so put never grows the buffer and needs x and y inside it.
 */
#include "look_images.h"

#include <cstddef>

namespace look {
namespace {

void put(std::vector<std::uint8_t>& pixels, int width, int x, int y, host::Rgba8 color) {
    // At width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           4;
    for (std::size_t c = 0; c < 4; ++c) {
        pixels[at + c] = color[c];
    }
}

} // namespace

std::vector<std::uint8_t> uniformPixels(int width, int height, host::Rgba8 color) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            put(pixels, width, x, y, color);
        }
    }
    return pixels;
}

std::vector<std::uint8_t> quadrantPixels(int width, int height, const Quadrants& colors) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // An odd height gives the top the extra row: of 5 rows, 0 and 1 are bottom.
        const bool top = y >= height / 2; // rows run bottom-up
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            put(pixels, width, x, y,
                top ? (left ? colors.topLeft : colors.topRight)
                    : (left ? colors.bottomLeft : colors.bottomRight));
        }
    }
    return pixels;
}

std::vector<std::uint8_t> patternPixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The casts wrap modulo 256, so 259 becomes 3; alpha stays within 249..255.
            put(pixels, width, x, y,
                {static_cast<std::uint8_t>(x * 37 + y * 11),
                 static_cast<std::uint8_t>(x * 5 + y * 53), static_cast<std::uint8_t>((x ^ y) * 29),
                 static_cast<std::uint8_t>(255 - (x + y) % 7)});
        }
    }
    return pixels;
}

} // namespace look
