#pragma once

#include "fx/subject/person_region.h"

#include <cstdint>

namespace fx {

// The person box in frame uv (x0, y0, x1, y1, y up), covering whole pixels.
void regionBox(const PersonRegion& region, std::int32_t width, std::int32_t height, float box[4]);

// The number of rows from the top of the region searched for the head:
// a larger share of the box in a landscape frame, where people stand smaller.
std::int32_t headBandRows(const PersonRegion& region, std::int32_t width, std::int32_t height);

// The head disc (centre x, y in uv; radius in frame heights) hanging from the
// top of the region; labels (rows top-down) tell which pixels are the region's.
void estimateHead(const PersonRegion& region, const std::int32_t* labels, std::int32_t width,
                  std::int32_t height, float head[3]);

} // namespace fx
