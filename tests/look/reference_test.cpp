// Covers: tests/look/mosaic_reference.cpp, the CPU model the pixel tests compare with.
// The CPU model checked against values worked out by hand, so that pixel
// tests comparing against it rest on something.
#include "mosaic_reference.h"

#include <gtest/gtest.h>

namespace look {
namespace {

// The first and third components are the low and high ends of the range.
TEST(MosaicReference, AutoLevelWidensNarrowRanges) {
    // A plain stretch would give 0.05 / 0.03, about 1.67, and clamp to 1. The result of 0.625
    // shows that the narrow range was widened first.
    EXPECT_FLOAT_EQ(autoLevel(0.5f, {0.45f, 0.5f, 0.48f}), 0.625f);
    EXPECT_FLOAT_EQ(autoLevel(0.5f, {0.05f, 0.5f, 0.95f}), 0.5f);
    EXPECT_EQ(autoLevel(0.01f, {0.05f, 0.5f, 0.95f}), 0.0f);
    EXPECT_EQ(autoLevel(0.99f, {0.05f, 0.5f, 0.95f}), 1.0f);
}

TEST(MosaicReference, StripesAlternateColumnsAt1080Lines) {
    const Vec2 res{1920.0f, 1080.0f};
    for (int x = 0; x < 6; ++x) {
        // Even columns sit on the cosine's peak and lose the full 22 %.
        const float expected = x % 2 == 0 ? 0.78f : 1.0f;
        EXPECT_NEAR(scanV({x + 0.5f, 7.5f}, 1.0f, res), expected, 1e-6f) << "column " << x;
    }
    EXPECT_EQ(scanV({0.5f, 0.5f}, 0.0f, res), 1.0f);
}

TEST(MosaicReference, StripesRepeatEvery27ColumnsAt2160Lines) {
    const Vec2 res{3840.0f, 2160.0f};
    // 3.375 px: eight periods span 27 whole columns.
    EXPECT_NEAR(scanV({0.5f, 0.5f}, 1.0f, res), 0.78f, 1e-6f);
    // Column 27 is 27 / 3.375 = 8 periods along, back at the peak. Column 2 is 0.59 of a period
    // along, near the trough, so it stays almost undimmed.
    EXPECT_NEAR(scanV({27.5f, 0.5f}, 1.0f, res), 0.78f, 1e-5f);
    EXPECT_GT(scanV({2.5f, 0.5f}, 1.0f, res), 0.97f);
}

TEST(MosaicReference, SmoothstepFallsWhenEdgesAreReversed) {
    // GLSL leaves smoothstep undefined for reversed edges, so the model's behaviour is pinned
    // here. At 0.04, t is 0.5 and t * t * (3 - 2t) is 0.5 again.
    EXPECT_EQ(smoothstep(0.08f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(smoothstep(0.08f, 0.0f, 0.08f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstep(0.08f, 0.0f, 0.04f), 0.5f);
}

TEST(MosaicReference, UnknownColourIndexIsRed) {
    const Vec3 red = tileColor(0);
    // Indices 0 to 4 are the real colours, so these fall on both sides of the table.
    for (const int k : {-1, 5, 7}) {
        EXPECT_EQ(tileColor(k).x, red.x);
        EXPECT_EQ(tileColor(k).y, red.y);
        EXPECT_EQ(tileColor(k).z, red.z);
    }
}

TEST(MosaicReference, TileSizeFollowsTheShorterSide) {
    LookUniforms u;
    u.p[Param::TileSize] = 0.45f;
    // Landscape and portrait share the shorter side of 1080 and so the tile size; doubling that
    // side to 2160 doubles the size.
    for (const Vec2 res : {Vec2{1920.0f, 1080.0f}, Vec2{1080.0f, 1920.0f}}) {
        u.res = res;
        EXPECT_FLOAT_EQ(tileSize(u), 130.0f);
    }
    u.res = {3840.0f, 2160.0f};
    EXPECT_FLOAT_EQ(tileSize(u), 260.0f);
}

TEST(MosaicReference, HashStaysInUnitInterval) {
    // Covers negative coordinates too. The result must stay below 1, because clearOf() counts on a
    // threshold of 1 lying above every draw.
    for (int i = -50; i < 50; ++i) {
        const float h = fxHash12({i * 1.37f + 4.1f, i * 0.5f - 3.0f});
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
    }
}

} // namespace
} // namespace look
