/*
 * Composes the still top-down in one RGBA frame, and premultiplies and flips it only at the end.
 */
#include "still_frame.h"

#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/image_ops.h"

#include <cstring>

namespace bench {

std::vector<std::uint8_t> pillarboxedStill(int width, int height, std::string& error) {
    const auto photo = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    if (!photo) {
        return {};
    }
    // Multiplying before dividing keeps the integer ratio: a square photograph at height 1080
    // becomes 1080 wide.
    const int scaledWidth = photo->width * height / photo->height;
    const host::Image scaled = host::resampleBilinear(*photo, scaledWidth, height);
    host::Image frame(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.pixel(x, y)[3] = 255;
        }
    }
    // The row copy below does not clip, so width must be at least scaledWidth; 1920 and 1080 give
    // left = 420.
    const int left = (width - scaledWidth) / 2;
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.pixel(left, y), scaled.pixel(0, y),
                    static_cast<std::size_t>(scaledWidth) * 4);
    }
    return host::flipRows(host::premultiplyAlpha(frame).rgba, width, height);
}

} // namespace bench
