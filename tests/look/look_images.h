// Supports: the pixel tests in tests/look.
// Synthetic input pictures with exactly known pixels, rows bottom-up.
#pragma once

#include "host/gl_helpers.h"

#include <cstdint>
#include <vector>

namespace look {

std::vector<std::uint8_t> uniformPixels(int width, int height, host::Rgba8 color);

// Four flat quadrants split at the middle; "top" is the upper half of the picture.
struct Quadrants {
    host::Rgba8 topLeft;
    host::Rgba8 topRight;
    host::Rgba8 bottomLeft;
    host::Rgba8 bottomRight;
};
std::vector<std::uint8_t> quadrantPixels(int width, int height, const Quadrants& colors);

// Every pixel different from its neighbours, so that a shifted, flipped or
// filtered copy cannot match.
std::vector<std::uint8_t> patternPixels(int width, int height);

} // namespace look
