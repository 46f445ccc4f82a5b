#pragma once

#include <cstdint>
#include <vector>

namespace fx {

// One 4-connected region of mask values >= 0.5; bounds in pixels, y downwards.
struct PersonRegion {
    std::int32_t label = 0; // 0: no region
    std::int32_t size = 0;
    std::int32_t minX = 0;
    std::int32_t maxX = -1;
    std::int32_t minY = 0;
    std::int32_t maxY = -1;
};

// Labels every region of mask (width x height, rows top-down) and answers the
// largest; among equal sizes the one found first in raster order. labels and
// stack are work buffers that keep their capacity.
PersonRegion findLargestRegion(const float* mask, std::int32_t width, std::int32_t height,
                               std::vector<std::int32_t>& labels, std::vector<std::int32_t>& stack);

} // namespace fx
