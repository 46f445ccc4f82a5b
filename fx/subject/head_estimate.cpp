/*
 * Derives a person's box and an approximate head disc from a labelled region of the mask.
 * estimateHead() scans a band of rows at the top of the region, whose depth headBandRows() sets,
 * and takes the centre column and widest row from it. Pixel rows count downwards while the results
 * have y upwards, so vertical values are flipped.
 */
#include "fx/subject/head_estimate.h"

#include <algorithm>
#include <cstddef>

namespace fx {

void regionBox(const PersonRegion& region, std::int32_t width, std::int32_t height, float box[4]) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    box[0] = static_cast<float>(region.minX) / w;
    // The + 1 takes in the whole last pixel. In a frame 100 rows high, rows 10 to 59 give y from
    // 0.4 to 0.9.
    box[1] = 1.0f - static_cast<float>(region.maxY + 1) / h;
    box[2] = static_cast<float>(region.maxX + 1) / w;
    box[3] = 1.0f - static_cast<float>(region.minY) / h;
}

std::int32_t headBandRows(const PersonRegion& region, std::int32_t width, std::int32_t height) {
    const std::int32_t boxRows = region.maxY - region.minY + 1;
    const float share = height >= width ? 0.08f : 0.1f;
    // A box of 55 rows gives 4 + 2 = 6 rows in a portrait or square frame and 5 + 2 = 7 in a
    // landscape one.
    return std::max(2, static_cast<std::int32_t>(share * static_cast<float>(boxRows)) + 2);
}

void estimateHead(const PersonRegion& region, const std::int32_t* labels, std::int32_t width,
                  std::int32_t height, float head[3]) {
    const std::int32_t boxRows = region.maxY - region.minY + 1;
    const std::int32_t bandRows = headBandRows(region, width, height);
    // A very short region can have fewer rows than the band asks for.
    const std::int32_t bandEnd = std::min(region.maxY + 1, region.minY + bandRows);

    std::int32_t count = 0;
    double columnSum = 0.0;
    std::int32_t maxSpan = 0;
    for (std::int32_t y = region.minY; y < bandEnd; ++y) {
        const std::int32_t* row = labels + static_cast<std::size_t>(y) * width;
        std::int32_t left = -1;
        std::int32_t right = -1;
        for (std::int32_t x = region.minX; x <= region.maxX; ++x) {
            if (row[x] != region.label) {
                continue;
            }
            ++count;
            columnSum += x;
            if (left < 0) {
                left = x;
            }
            right = x;
        }
        if (left >= 0) {
            // The span runs from the first to the last match, gaps included: columns 4, 5 and 9
            // give 6.
            maxSpan = std::max(maxSpan, right - left + 1);
        }
    }

    if (count > 0) {
        // The mean is taken over column indices, so 0.5 moves it to the pixel centre: columns 0 to
        // 63 of 64 average 31.5 and give 0.5.
        head[0] = static_cast<float>((columnSum / count + 0.5) / width);
    } else {
        float box[4];
        regionBox(region, width, height, box);
        head[0] = (box[0] + box[2]) / 2.0f;
    }
    // The head is no wider than the widest row near the top, and never vanishes.
    float radius =
        std::min(0.09f * static_cast<float>(boxRows), 0.5f * static_cast<float>(maxSpan));
    if (radius <= 1.5f) {
        radius = 1.5f;
    }
    const auto h = static_cast<float>(height);
    // The centre sits slightly more than a radius below the top, but no deeper than the band: a
    // radius of 6 gives 6.6 rows.
    const float offset = std::min(1.1f * radius, static_cast<float>(bandRows));
    head[1] = 1.0f - (static_cast<float>(region.minY) + offset + 0.5f) / h;
    head[2] = radius / h;
}

} // namespace fx
