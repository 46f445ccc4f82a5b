/*
 * Copies a frame's rows, whatever their stride, into a packed Image with the top row first.
 */
#include "host/render/output/frame_rows.h"

#include <cstring>

namespace host {

Image imageOf(const FrameRows& rows) {
    Image image;
    copyInto(rows, image);
    return image;
}

void copyInto(const FrameRows& rows, Image& image) {
    if (image.width != rows.width || image.height != rows.height) {
        image = Image(rows.width, rows.height);
    }
    // Counts the pixels only: the stride may be negative or wider than the row.
    const std::size_t bytes = static_cast<std::size_t>(rows.width) * 4;
    for (int y = 0; y < rows.height; ++y) {
        std::memcpy(image.pixel(0, y), rows.row(y), bytes);
    }
}

} // namespace host
