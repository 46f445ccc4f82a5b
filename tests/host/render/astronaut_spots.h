// Supports: tests/host/render/render_tool_test.cpp, render_video_test.cpp, mask_out_test.cpp.
// Where the bundled photograph (samples/astronaut.png, 512x512) shows the
// astronaut and where only the flag and the backdrop: the checks that a
// render found the performer.
#pragma once

#include "host/image.h"

#include <string>
#include <vector>

namespace host::testing {

struct Spot {
    const char* what;
    int x;
    int y;
    bool person;
};

const std::vector<Spot>& astronautSpots();

// --param options that make every tile show the performer over blue tiles,
// with no grid lines or stripes, so each pixel is a tone or the tile colour.
inline constexpr char kEveryTileShowsThePerformer[] =
    " --param \"Show=100 %\" --param \"White Tiles=0\" --param \"Tile Color=Blue\""
    " --param \"Grid Lines=0\" --param \"Scanlines=0\"";

// Adds a failure for each spot where a recovered mask (grey in red) does not
// separate the performer: at least 200 on the astronaut, at most 40 off it.
void expectAstronautInMask(const Image& mask, const std::string& label);

// Adds a failure for each spot of a frame drawn with
// kEveryTileShowsThePerformer that is not in the performer's black and white
// tones on the astronaut, or not blue off it.
void expectAstronautShown(const Image& frame, const std::string& label);

} // namespace host::testing
