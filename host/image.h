// An RGBA8 picture in memory, rows top-down as image files store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) { return &rgba[offset(x, y)]; }
    const std::uint8_t* pixel(int x, int y) const { return &rgba[offset(x, y)]; }

private:
    std::size_t offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
               4;
    }
};

// One 8-bit channel per pixel, rows top-down.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values; // width * height bytes

    GreyImage() = default;
    GreyImage(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0) {}

    std::uint8_t at(int x, int y) const {
        return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

} // namespace host
