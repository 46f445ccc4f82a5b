/*
 * Sorts colours into brightness bins and reads the 10, 50 and 90 percent levels back from the
 * counts. The levels are bin centres, so their precision is one bin.
 */
#include "fx/subject/luma_histogram.h"

#include <algorithm>

namespace fx {

std::int32_t lumaBin(float r, float g, float b) {
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float scaled = luma * static_cast<float>(kLumaBins);
    // Clamp before converting: an out-of-range float is no valid int.
    if (!(scaled >= 1.0f)) {
        // Negative values and NaN also end here, because the test is negated.
        return 0;
    }
    if (scaled >= static_cast<float>(kLumaBins - 1)) {
        return kLumaBins - 1;
    }
    return static_cast<std::int32_t>(scaled);
}

float lumaLevel(const LumaHistogram& histogram, std::int32_t total, float q) {
    // At least 1, so that an empty bin 0 cannot satisfy a target of zero.
    const std::int32_t target =
        std::max(1, static_cast<std::int32_t>(static_cast<float>(total) * q));
    std::int32_t running = 0;
    for (std::int32_t k = 0; k < kLumaBins; ++k) {
        running += histogram[static_cast<std::size_t>(k)];
        if (running >= target) {
            return (static_cast<float>(k) + 0.5f) / static_cast<float>(kLumaBins);
        }
    }
    // Reached when the counts never add up to the target, as with an empty histogram.
    return 1.0f;
}

void lumaLevels(const LumaHistogram& histogram, std::int32_t total, float levels[3]) {
    levels[0] = lumaLevel(histogram, total, 0.1f);
    levels[1] = lumaLevel(histogram, total, 0.5f);
    levels[2] = lumaLevel(histogram, total, 0.9f);
}

} // namespace fx
