// Turns two renders of the tile wall, drawn with every tile showing the
// performer over black tiles, into the person mask the plugin used.
//
// Each render is col = black + (tone - black) * mask per pixel, with tone the
// light or the dark tone; at threshold 0.15 one of the two renders (negative
// on and off) has the light tone everywhere, so the brighter one gives the
// mask. The tile border shading (a bevel and a sub-pixel grout seam) is
// undone from the same tile geometry the look uses.
#pragma once

#include "host/image.h"

#include <vector>

namespace host {

// How the border finish changed a tile pixel: colour * bevel, then mixed
// towards the grout colour by seam.
struct BorderShading {
    float bevel = 1.0f;
    float seam = 0.0f;
};

// Tile edge in pixels at "Tile Size" 1 for an output of this size.
float largestTileSize(int width, int height);

// The shading at the centre of pixel (x, rowFromTop) with "Grid Lines" at 0.
BorderShading borderShadingAt(int x, int rowFromTop, int width, int height);

// Both renders are premultiplied RGBA floats with rows bottom-up, as read
// back; the mask comes out rows top-down. Transparent pixels hide the mask
// and come out 0.
GreyImage recoverMask(const std::vector<float>& negativeOn, const std::vector<float>& negativeOff,
                      int width, int height);

} // namespace host
