/*
 * Turns a rectangle of a drawn frame into counts of what drew its pixels. countRegion skips pixels
 * near tile edges, sorts each remaining one with classify and adds it to exactly one of four
 * counts, so their sum is the number of interior pixels. The tile size passed in must be the one
 * the frame was drawn with, or edge pixels get counted. No state is kept between calls.
 */
#include "wall_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace analysis {
namespace {

constexpr int kTolerance = 2;
// The bevel fades out 0.08 tile widths in; a little more keeps rounding out.
constexpr float kInteriorMargin = 0.1f;

// Compares colour only; classify has dealt with alpha before. A channel of 0.05 becomes 12.75,
// rounds to 13 and so accepts 11 to 15.
bool near(const std::uint8_t* rgba, const Rgb& colour) {
    for (std::size_t c = 0; c < 3; ++c) {
        const int expected = static_cast<int>(std::lround(colour[c] * 255.0f));
        if (std::abs(int{rgba[c]} - expected) > kTolerance) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string nameOf(WallPixel kind) {
    switch (kind) {
    case WallPixel::TileColor:
        return "tile colour";
    case WallPixel::DarkTone:
        return "dark tone";
    case WallPixel::LightTone:
        return "light tone";
    case WallPixel::Transparent:
        return "transparent";
    case WallPixel::Other:
        break;
    }
    return "other";
}

WallPixel classify(const std::uint8_t* rgba, const Rgb& tileColor) {
    if (rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 0) {
        return WallPixel::Transparent;
    }
    // Partly transparent pixels are Other even when their colour matches, so a half-blended tile
    // never passes for a plain one.
    if (rgba[3] != 255) {
        return WallPixel::Other;
    }
    if (near(rgba, tileColor)) {
        return WallPixel::TileColor;
    }
    if (near(rgba, kDarkTone)) {
        return WallPixel::DarkTone;
    }
    if (near(rgba, kLightTone)) {
        return WallPixel::LightTone;
    }
    return WallPixel::Other;
}

bool isTone(WallPixel kind) {
    return kind == WallPixel::DarkTone || kind == WallPixel::LightTone;
}

bool inTileInterior(int x, int rowFromTop, float tileSize) {
    // Measured from the pixel's centre, in tiles. With 20-pixel tiles, x = 1 gives 0.075 and is
    // dropped, x = 2 gives 0.125 and is kept; the last kept column is 17.
    const float gx = (static_cast<float>(x) + 0.5f) / tileSize;
    const float gy = (static_cast<float>(rowFromTop) + 0.5f) / tileSize;
    const float fx = gx - std::floor(gx);
    const float fy = gy - std::floor(gy);
    return std::min({fx, fy, 1.0f - fx, 1.0f - fy}) > kInteriorMargin;
}

float tileSizeFor(float tileSizeParameter, int width, int height) {
    // Scales with the shorter side: a parameter of 0.5 gives 140 pixels at 1920x1080 and about
    // 66.4 at 512x512.
    return (40.0f + 200.0f * tileSizeParameter) * static_cast<float>(std::min(width, height)) /
           1080.0f;
}

RegionCount countRegion(const host::Image& frame, const Region& region, float tileSize,
                        const Rgb& tileColor) {
    RegionCount count;
    // The region is not clipped to the frame, so the caller must keep it inside.
    for (int y = region.y0; y < region.y1; ++y) {
        for (int x = region.x0; x < region.x1; ++x) {
            if (!inTileInterior(x, y, tileSize)) {
                continue;
            }
            const std::uint8_t* p = frame.pixel(x, y);
            const WallPixel kind = classify(p, tileColor);
            if (kind == WallPixel::TileColor) {
                ++count.tile;
            } else if (isTone(kind)) {
                ++count.tone;
            } else if (kind == WallPixel::Transparent) {
                ++count.transparent;
            } else {
                // Tested before the increment, so only the first stray pixel is recorded; int{}
                // prints the bytes as numbers, not characters.
                if (count.other == 0) {
                    std::ostringstream text;
                    text << "(" << x << ", " << y << ") " << int{p[0]} << " " << int{p[1]} << " "
                         << int{p[2]} << " " << int{p[3]};
                    count.firstOther = text.str();
                }
                ++count.other;
            }
        }
    }
    return count;
}

std::string describe(const RegionCount& count) {
    std::ostringstream text;
    text << count.tile << " tile colour, " << count.tone << " tone, " << count.transparent
         << " transparent, " << count.other << " other";
    if (count.other > 0) {
        text << " (first " << count.firstOther << ")";
    }
    return text.str();
}

} // namespace analysis
