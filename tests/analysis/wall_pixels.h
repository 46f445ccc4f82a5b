// Supports: tests/analysis/person_modes_test.cpp, tests/analysis/host_leftovers_test.cpp.
// Sorting the tile wall's pixels into what drew them: the plain tile colour
// or one of the performer's two tones.
#pragma once

#include "host/image.h"

#include <array>
#include <string>

namespace analysis {

using Rgb = std::array<float, 3>;

inline constexpr Rgb kBlueTile{0.05f, 0.18f, 0.85f};
inline constexpr Rgb kDarkTone{0.063f, 0.008f, 0.031f};
inline constexpr Rgb kLightTone{0.933f, 0.925f, 0.92f};

enum class WallPixel { TileColor, DarkTone, LightTone, Transparent, Other };

std::string nameOf(WallPixel kind);

// An opaque pixel matching one of the colours within 2 of 255 per channel,
// a fully transparent one, or Other.
WallPixel classify(const std::uint8_t* rgba, const Rgb& tileColor);

bool isTone(WallPixel kind);

// True well inside a tile, where neither the bevel nor the grout seam
// reaches; tileSize in pixels, tiles counted from the top-left.
bool inTileInterior(int x, int rowFromTop, float tileSize);

// The tile edge at a "Tile Size" value for an output of this size.
float tileSizeFor(float tileSizeParameter, int width, int height);

// A rectangle of pixels, rows top-down, end exclusive.
struct Region {
    const char* what;
    int x0;
    int y0;
    int x1;
    int y1;
};

// How the tile-interior pixels of a region were drawn.
struct RegionCount {
    int tile = 0;
    int tone = 0;
    int transparent = 0;
    int other = 0;
    std::string firstOther; // "(x, y) r g b a" of the first Other pixel
};

RegionCount countRegion(const host::Image& frame, const Region& region, float tileSize,
                        const Rgb& tileColor);

std::string describe(const RegionCount& count);

} // namespace analysis
