/*
 * Judges a square program frame by regions marked on the 512-pixel photograph. A region is scaled
 * to the frame, its pixels are counted as tile, tone, transparent or other, and the verdict is
 * read from those counts. Scale and tile edge both derive from size, so it must be the frame's
 * real edge length.
 */
#include "photo_look.h"

#include <gtest/gtest.h>

namespace obstest {

std::string photo() {
    return std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png";
}

analysis::Region scaled(const analysis::Region& region, float scale) {
    // The cast drops the fraction: at scale 0.5 the face's 190, 60, 260, 140 become 95, 30, 130,
    // 70.
    const auto at = [scale](int v) { return static_cast<int>(static_cast<float>(v) * scale); };
    return {region.what, at(region.x0), at(region.y0), at(region.x1), at(region.y1)};
}

float tileSize(int size) {
    return analysis::tileSizeFor(0.45f, size, size);
}

analysis::RegionCount count(const host::Image& frame, const analysis::Region& region, int size) {
    return analysis::countRegion(frame, region, tileSize(size), analysis::kBlueTile);
}

bool performerShown(const host::Image& frame, int size) {
    return !frame.empty() &&
           count(frame, scaled(kFace, static_cast<float>(size) / kPhotoSize), size).tone > 0;
}

void expectAllTones(const host::Image& frame, const analysis::Region& region, int size) {
    const analysis::RegionCount c = count(frame, region, size);
    EXPECT_GT(c.tone, 0) << region.what;
    // Holds only when the other three counts are zero; the check above keeps a region without
    // pixels from passing as 0 == 0.
    EXPECT_EQ(c.tone, c.tile + c.tone + c.transparent + c.other)
        << region.what << ": " << analysis::describe(c);
}

void expectAllTileColor(const host::Image& frame, const analysis::Region& region, int size) {
    const analysis::RegionCount c = count(frame, region, size);
    EXPECT_GT(c.tile, 0) << region.what;
    EXPECT_EQ(c.tile, c.tile + c.tone + c.transparent + c.other)
        << region.what << ": " << analysis::describe(c);
}

void expectTheLook(const host::Image& frame, int size) {
    const float scale = static_cast<float>(size) / kPhotoSize;
    for (const analysis::Region& person : {kFace, kSuit}) {
        expectAllTones(frame, scaled(person, scale), size);
    }
    for (const analysis::Region& background : {kFlag, kBackdrop}) {
        expectAllTileColor(frame, scaled(background, scale), size);
    }
}

} // namespace obstest
