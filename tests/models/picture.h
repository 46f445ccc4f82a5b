// Supports: tests/models/photo_test.cpp, tests/models/fast_networks_test.cpp.
// The bundled photograph as network input: loaded, cropped, squeezed to the
// network's size and scaled to its value range.
#pragma once

#include "fx/nn/tensor_shape.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace models_test {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top-down
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::optional<RgbPicture> loadRgbPng(const std::string& path);

// The area `from` of the picture averaged down to width x height, as NHWC
// floats lo + (hi - lo) * value / 255.
std::vector<float> squeeze(const RgbPicture& picture, Rect from, int width, int height, float lo,
                           float hi);

} // namespace models_test
