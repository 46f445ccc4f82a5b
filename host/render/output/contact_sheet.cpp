/*
 * Picks which frames to show and lays their thumbnails out in a grid. The first frame's shape
 * fixes the cell height, and the sheet is filled with the ground colour before thumbnails are
 * copied over it, so gaps and unused cells need no drawing of their own.
 */
#include "host/render/output/contact_sheet.h"

#include "host/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

std::vector<int> evenlySpacedFrames(int frameCount, int count) {
    std::vector<int> indices;
    if (frameCount <= 0 || count <= 0) {
        return indices;
    }
    // No more indices than frames, which also keeps them free of duplicates.
    count = std::min(count, frameCount);
    // A single index would make the divisor count - 1 below zero.
    if (count == 1) {
        return {0};
    }
    for (int i = 0; i < count; ++i) {
        // Integer rounding to the nearest frame: 11 frames and a count of 4 give 0, 3, 7 and 10.
        // The product is taken as long long because it can exceed an int on long runs.
        const long long spread = static_cast<long long>(i) * (frameCount - 1);
        indices.push_back(static_cast<int>((spread + (count - 1) / 2) / (count - 1)));
    }
    return indices;
}

Image buildContactSheet(const std::vector<Image>& frames, const ContactSheetLayout& layout) {
    if (frames.empty() || frames.front().empty() || layout.columns <= 0 ||
        layout.thumbnailWidth <= 0) {
        return Image{};
    }
    const int count = static_cast<int>(frames.size());
    // Fewer frames than columns make a narrower sheet instead of empty columns.
    const int columns = std::min(layout.columns, count);
    const int rows = (count + columns - 1) / columns;
    const int gap = std::max(layout.gap, 0);
    const int thumbWidth = layout.thumbnailWidth;
    // A 1920x1080 frame at width 240 gives 135. Very wide frames could round to 0, hence the
    // minimum of 1.
    const int thumbHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(thumbWidth) *
                                                 frames.front().height / frames.front().width)));

    Image sheet(columns * thumbWidth + (columns + 1) * gap, rows * thumbHeight + (rows + 1) * gap);
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 24;
        sheet.rgba[i + 3] = 255;
    }
    for (int i = 0; i < count; ++i) {
        const Image thumb =
            resampleBilinear(frames[static_cast<std::size_t>(i)], thumbWidth, thumbHeight);
        if (thumb.empty()) {
            continue;
        }
        // With 4 columns, 240x135 thumbnails and a gap of 4, i = 5 is column 1, row 1: left 248,
        // top 143.
        const int left = gap + (i % columns) * (thumbWidth + gap);
        const int top = gap + (i / columns) * (thumbHeight + gap);
        for (int y = 0; y < thumbHeight; ++y) {
            std::memcpy(sheet.pixel(left, top + y), thumb.pixel(0, y),
                        static_cast<std::size_t>(thumbWidth) * 4);
        }
    }
    return sheet;
}

} // namespace host
