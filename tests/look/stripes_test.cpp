// Covers: effects/mosaic/mosaic_glsl.cpp ("Scanlines"), through plugMain.
// The vertical stripes of "Scanlines": strength and period.
#include "look_fixture.h"
#include "look_images.h"

#include <cmath>
#include <string>

namespace look {
namespace {

constexpr host::Rgba8 kWhite{213, 210, 212, 255};
constexpr host::Rgba8 kGreyInput{128, 128, 128, 255};

class MosaicStripes : public LookTest {
protected:
    // White tiles without grout; the whole first row of tiles is read through
    // the middle of the top row of tiles.
    std::vector<host::Rgba8> drawStripes(int width, int height, float scanlines, LookUniforms& u) {
        open(width, height);
        const host::HostTexture input(uniformPixels(width, height, kGreyInput),
                                      {.width = width, .height = height});
        u = steadyUniforms(width, height);
        u.p[Param::TileSize] = 1.0f;
        u.p[Param::Show] = 0.0f;
        u.p[Param::WhiteTiles] = 1.0f;
        u.p[Param::GridLines] = 0.0f;
        u.p[Param::Scanlines] = scanlines;
        apply(u);
        draw(input);
        middleRow_ = height - 1 - static_cast<int>(tileSize(u) / 2.0f);
        return row(middleRow_);
    }

    // Columns well inside the first tile, clear of the bevel.
    static std::vector<int> innerColumns(const LookUniforms& u) {
        std::vector<int> columns;
        const float ts = tileSize(u);
        for (int x = static_cast<int>(ts * 0.1f) + 1; x < static_cast<int>(ts * 0.9f); ++x) {
            columns.push_back(x);
        }
        return columns;
    }

    void expectReference(const LookUniforms& u, const std::vector<host::Rgba8>& across) const {
        for (int x = 0; x < static_cast<int>(across.size()); ++x) {
            ASSERT_TRUE(colorNear(across[static_cast<std::size_t>(x)],
                                  expectedAt(u, {x, middleRow_}, toColor(kGreyInput))))
                << "x " << x;
        }
    }

    int middleRow_ = 0;
};

TEST_F(MosaicStripes, ZeroLeavesEveryColumnUnchanged) {
    LookUniforms u;
    const std::vector<host::Rgba8> across = drawStripes(320, 180, 0.0f, u);
    for (const int x : innerColumns(u)) {
        EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(x)], kWhite)) << "x " << x;
    }
}

// At 1080 lines the period is 2 px and pixel centres sit on the cosine's
// peaks and troughs: even columns lose 22 %, odd columns keep everything.
TEST_F(MosaicStripes, FullStrengthAt1080LinesAlternatesColumns) {
    LookUniforms u;
    const std::vector<host::Rgba8> across = drawStripes(320, 1080, 1.0f, u);
    const host::Rgba8 darker{166, 164, 165, 255}; // 0.78 of the white tile
    for (const int x : innerColumns(u)) {
        EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(x)], x % 2 == 0 ? darker : kWhite))
            << "x " << x;
    }
    expectReference(u, across);
}

TEST_F(MosaicStripes, HalfStrengthDarkensByElevenPercent) {
    LookUniforms u;
    const std::vector<host::Rgba8> across = drawStripes(320, 180, 0.5f, u);
    const host::Rgba8 darker{190, 187, 189, 255}; // 0.89 of the white tile
    for (const int x : innerColumns(u)) {
        EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(x)], x % 2 == 0 ? darker : kWhite))
            << "x " << x;
    }
}

// At 2160 lines the period is 3.375 px (2160 / 640), so the pattern repeats
// every 27 columns (eight periods). The frame is narrow: only its height counts.
TEST_F(MosaicStripes, At2160LinesThePeriodIs3Point375Pixels) {
    LookUniforms u;
    const std::vector<host::Rgba8> across = drawStripes(256, 2160, 1.0f, u);
    const std::vector<int> columns = innerColumns(u);
    ASSERT_GT(columns.size(), 30u);
    for (const int x : columns) {
        const double s = 0.5 + 0.5 * std::cos(2.0 * 3.14159265358979 * x / 3.375);
        const double expectedRed = 0.835 * (1.0 - 0.22 * s) * 255.0;
        EXPECT_NEAR(across[static_cast<std::size_t>(x)][0], expectedRed, 1.5) << "x " << x;
        if (x + 27 <= columns.back()) {
            EXPECT_TRUE(bytesNear(across[static_cast<std::size_t>(x)],
                                  across[static_cast<std::size_t>(x + 27)]))
                << "x " << x;
        }
    }
    expectReference(u, across);
}

} // namespace
} // namespace look
