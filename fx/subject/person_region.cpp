/*
 * Splits a mask into 4-connected regions and finds the largest. findLargestRegion scans in raster
 * order and starts fillRegion at each person pixel still labelled 0. The fill writes its label
 * into the shared buffer, which keeps the scan from entering the same region twice. The labels
 * stay there afterwards, so a caller can pick out the returned region's pixels by its label.
 */
#include "fx/subject/person_region.h"

#include <cstddef>

namespace fx {

namespace {

bool isPerson(float value) {
    return value >= 0.5f;
}

// Flood fill from seed with an explicit stack: the worker thread's stack is
// far too small for a recursive fill of a 256 x 256 region.
PersonRegion fillRegion(const float* mask, std::int32_t width, std::int32_t height,
                        std::int32_t seed, std::int32_t label, std::vector<std::int32_t>& labels,
                        std::vector<std::int32_t>& stack) {
    PersonRegion region;
    region.label = label;
    // The minima start beyond the last column and row and the maxima at -1, so the first pixel
    // popped sets all four bounds.
    region.minX = width;
    region.minY = height;
    labels[static_cast<std::size_t>(seed)] = label;
    stack.push_back(seed);
    const auto visit = [&](std::int32_t index) {
        const auto at = static_cast<std::size_t>(index);
        if (labels[at] == 0 && isPerson(mask[at])) {
            // Labelled when pushed, not when popped; otherwise a pixel with several neighbours in
            // the region could be pushed and counted more than once.
            labels[at] = label;
            stack.push_back(index);
        }
    };
    while (!stack.empty()) {
        const std::int32_t index = stack.back();
        stack.pop_back();
        const std::int32_t x = index % width;
        const std::int32_t y = index / width;
        ++region.size;
        if (x < region.minX) {
            region.minX = x;
        }
        if (x > region.maxX) {
            region.maxX = x;
        }
        if (y < region.minY) {
            region.minY = y;
        }
        if (y > region.maxY) {
            region.maxY = y;
        }
        // Without the column tests a step would wrap into another row: at width 256, index 256 is
        // x = 0, y = 1, but index 255 ends row 0.
        if (x > 0) {
            visit(index - 1);
        }
        if (x < width - 1) {
            visit(index + 1);
        }
        if (y > 0) {
            visit(index - width);
        }
        if (y < height - 1) {
            visit(index + width);
        }
    }
    return region;
}

} // namespace

PersonRegion findLargestRegion(const float* mask, std::int32_t width, std::int32_t height,
                               std::vector<std::int32_t>& labels,
                               std::vector<std::int32_t>& stack) {
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    labels.assign(count, 0);
    stack.clear();
    // Every pixel is pushed at most once, so this is the only growth ever needed.
    stack.reserve(count);

    // Stays at label 0 and size 0 when no value reaches the threshold.
    PersonRegion best;
    std::int32_t nextLabel = 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (labels[i] != 0 || !isPerson(mask[i])) {
            continue;
        }
        const PersonRegion region = fillRegion(mask, width, height, static_cast<std::int32_t>(i),
                                               nextLabel++, labels, stack);
        if (region.size > best.size) {
            best = region;
        }
    }
    return best;
}

} // namespace fx
