// Covers: effects/mosaic/mosaic_glsl.cpp, effects/mosaic/mosaic_geometry.h, through plugMain.
// Grout lines and bevel: where the tile borders fall and how they look.
#include "look_fixture.h"
#include "look_images.h"

#include <ostream>
#include <string>

namespace look {
namespace {

constexpr host::Rgba8 kRed{223, 1, 3, 255};
constexpr host::Rgba8 kWhite{213, 210, 212, 255};
constexpr host::Rgba8 kGroutBytes{8, 0, 3, 255};
constexpr host::Rgba8 kGreyInput{128, 128, 128, 255};

// A wall of plain red tiles, so that only the borders vary.
LookUniforms redWall(int width, int height) {
    LookUniforms u = steadyUniforms(width, height);
    u.p[Param::Show] = 0.0f;
    u.p[Param::WhiteTiles] = 0.0f;
    return u;
}

void expectLineMatchesReference(const LookUniforms& u, const std::vector<host::Rgba8>& line,
                                bool isRow, int fixed) {
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        const Pixel at = isRow ? Pixel{i, fixed} : Pixel{fixed, i};
        ASSERT_TRUE(
            colorNear(line[static_cast<std::size_t>(i)], expectedAt(u, at, toColor(kGreyInput))))
            << "at " << at.x << "," << at.y;
    }
}

struct FrameSize {
    int width;
    int height;
};

void PrintTo(const FrameSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

class MosaicGridLines : public LookTest, public ::testing::WithParamInterface<FrameSize> {};

// At 1080 lines "Tile Size" 0.45 makes 130 px tiles whichever side is longer;
// grout of "Grid Lines" 0.5 is 4 px, centred on every multiple of 130 counted
// from the left edge and from the top edge.
TEST_P(MosaicGridLines, RunEvery130PixelsFromTheTopLeftCorner) {
    const auto [width, height] = GetParam();
    open(width, height);
    const host::HostTexture input(uniformPixels(width, height, kGreyInput),
                                  {.width = width, .height = height});
    const LookUniforms u = redWall(width, height);
    apply(u);
    draw(input);

    const int middleOfFirstRow = height - 1 - 65;
    const std::vector<host::Rgba8> across = row(middleOfFirstRow);
    const std::vector<host::Rgba8> down = column(65); // index = y from the bottom
    // Structured bindings are named in the capture: clang before 16 cannot capture them.
    auto fromTop = [&down, bottomRow = height - 1](int rowFromTop) {
        return down[static_cast<std::size_t>(bottomRow - rowFromTop)];
    };

    for (int border = 0; border < width; border += 130) {
        SCOPED_TRACE("vertical line at x " + std::to_string(border));
        for (int x = border - 2; x < border + 2; ++x) {
            if (x >= 0) {
                EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(x)], kGroutBytes))
                    << "x " << x;
            }
        }
        if (border + 65 < width) {
            EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(border + 65)], kRed));
        }
    }
    for (int border = 0; border < height; border += 130) {
        SCOPED_TRACE("horizontal line at row " + std::to_string(border) + " from the top");
        for (int r = border - 2; r < border + 2; ++r) {
            if (r >= 0) {
                EXPECT_TRUE(bytesNear(fromTop(r), kGroutBytes)) << "row " << r;
            }
        }
        if (border + 65 < height) {
            EXPECT_TRUE(bytesNear(fromTop(border + 65), kRed));
        }
    }
    // The last column and the bottom row are cut tiles: no line at the far edges.
    EXPECT_TRUE(bytesNear(across.back(), kRed));
    EXPECT_TRUE(bytesNear(down.front(), kRed));

    expectLineMatchesReference(u, across, true, middleOfFirstRow);
    expectLineMatchesReference(u, down, false, 65);
}

INSTANTIATE_TEST_SUITE_P(Landscape1080AndPortrait1080, MosaicGridLines,
                         ::testing::Values(FrameSize{1920, 1080}, FrameSize{1080, 1920}),
                         [](const ::testing::TestParamInfo<FrameSize>& size) {
                             return std::to_string(size.param.width) + "x" +
                                    std::to_string(size.param.height);
                         });

class MosaicBorders : public LookTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    // 80 px tiles without grout lines.
    LookUniforms bigTiles() const {
        LookUniforms u = redWall(kWidth, kHeight);
        u.p[Param::TileSize] = 1.0f;
        u.p[Param::GridLines] = 0.0f;
        return u;
    }
};

TEST_F(MosaicBorders, NoGridLinesLeaveOnlyASubPixelSeam) {
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGreyInput),
                                  {.width = kWidth, .height = kHeight});
    const LookUniforms u = bigTiles();
    apply(u);
    draw(input);

    const int y = kHeight - 1 - 40;
    const std::vector<host::Rgba8> across = row(y);
    for (int border = 80; border < kWidth; border += 80) {
        SCOPED_TRACE("border at x " + std::to_string(border));
        // The two pixels touching the border stay close to the tile colour
        // (84 %: the bevel and a 7 % seam), nowhere near grout.
        for (const int x : {border - 1, border}) {
            const host::Rgba8 seam = across[static_cast<std::size_t>(x)];
            EXPECT_GT(seam[0], 170) << "x " << x;
            EXPECT_LT(seam[0], kRed[0] - 15) << "x " << x;
        }
    }
    expectLineMatchesReference(u, across, true, y);
}

TEST_F(MosaicBorders, BevelDarkensUpToTenPercentFadingOverAnEighthOfATile) {
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGreyInput),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = bigTiles();
    u.p[Param::WhiteTiles] = 1.0f; // bright tiles show the darkening best
    apply(u);
    draw(input);

    const int y = kHeight - 1 - 40;
    const std::vector<host::Rgba8> across = row(y);
    auto fromLeftBorder = [&](int d) { return across[static_cast<std::size_t>(80 + d)]; };
    auto fromRightBorder = [&](int d) { return across[static_cast<std::size_t>(159 - d)]; };

    // 1.5 px in, the bevel has 86 % of its full 10 %.
    EXPECT_NEAR(fromLeftBorder(1)[0], 0.835 * 255 * 0.9139, 1.0);
    for (int d = 2; d <= 7; ++d) {
        EXPECT_GE(fromLeftBorder(d)[0], fromLeftBorder(d - 1)[0]) << "d " << d;
        EXPECT_TRUE(bytesNear(fromRightBorder(d), fromLeftBorder(d))) << "d " << d;
    }
    EXPECT_LT(fromLeftBorder(4)[0], kWhite[0] - 3);
    // 0.08 of an 80 px tile is 6.4 px: from there on the tile is untouched.
    for (int d = 7; d < 40; ++d) {
        EXPECT_TRUE(bytesNear(fromLeftBorder(d), kWhite)) << "d " << d;
    }
    expectLineMatchesReference(u, across, true, y);
    expectLineMatchesReference(u, column(120), false, 120);
}

} // namespace
} // namespace look
