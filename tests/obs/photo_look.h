// Supports: tests/obs/obs_filter_test.cpp, tests/obs/obs_program_test.cpp.
// The look on the bundled photograph as OBS shows it: where the performer
// and the backdrop are, and the checks that the performer came out alone in
// the two tones on plain tiles of the colour the test settings give (Blue).
#pragma once

#include "wall_pixels.h"

#include "host/image.h"

#include <string>

namespace obstest {

// Rows top-down in the 512x512 photograph.
inline constexpr analysis::Region kFace{"face", 190, 60, 260, 140};
inline constexpr analysis::Region kSuit{"suit", 80, 300, 200, 460};
inline constexpr analysis::Region kFlag{"flag", 0, 0, 100, 150};
inline constexpr analysis::Region kBackdrop{"backdrop", 320, 0, 510, 200};
inline constexpr int kPhotoSize = 512;

std::string photo();

// A region scaled with a picture shown at scale.
analysis::Region scaled(const analysis::Region& region, float scale);

// The tile edge at the default "Tile Size" in a picture of this size.
float tileSize(int size = kPhotoSize);

analysis::RegionCount count(const host::Image& frame, const analysis::Region& region,
                            int size = kPhotoSize);

// The face shows a tone: an analysis result has arrived.
bool performerShown(const host::Image& frame, int size = kPhotoSize);

void expectAllTones(const host::Image& frame, const analysis::Region& region,
                    int size = kPhotoSize);
void expectAllTileColor(const host::Image& frame, const analysis::Region& region,
                        int size = kPhotoSize);

// The performer cut out of the photograph: the look, analysed.
void expectTheLook(const host::Image& frame, int size = kPhotoSize);

} // namespace obstest
