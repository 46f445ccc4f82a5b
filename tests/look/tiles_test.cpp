// Covers: effects/mosaic/mosaic_glsl.cpp, effects/mosaic/mosaic.cpp, through plugMain.
// Tile interiors: which colour each tile takes for "Tile Color", "Show" and
// "White Tiles".
#include "look_fixture.h"
#include "look_images.h"

#include <string>

namespace look {
namespace {

// At 40 px per tile this gives 8 whole columns and 4 whole rows; the half row left at the bottom
// isn't checked.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Expected bytes are written out rather than taken from the model, so a wrong colour constant
// there shows up as well. For example, the model's white has a red of 0.835, and 0.835 * 255 =
// 212.9 gives 213.
constexpr host::Rgba8 kRed{223, 1, 3, 255};
constexpr host::Rgba8 kBlue{13, 46, 217, 255};
constexpr host::Rgba8 kBlack{13, 13, 13, 255};
constexpr host::Rgba8 kYellow{247, 212, 13, 255};
constexpr host::Rgba8 kGreen{10, 158, 64, 255};
constexpr host::Rgba8 kWhite{213, 210, 212, 255};
constexpr host::Rgba8 kLightTone{238, 236, 235, 255};

// Grey 64 levels to 0.22; inverted by "Negative" that is above the threshold.
constexpr host::Rgba8 kGreyInput{64, 64, 64, 255};

// Each test starts from wall(), changes a few parameters, then applies and draws before it reads
// the frame. expectEveryTile() skips no tile, so it suits only walls where "Show" and "White
// Tiles" are at 0 or 1 and no random draw can fall close to a threshold.
class MosaicTiles : public LookTest {
protected:
    // Big tiles (40 px here) so that centres sit far from bevel and grout.
    LookUniforms wall() const {
        LookUniforms u = steadyUniforms(kWidth, kHeight);
        u.p[Param::TileSize] = 1.0f;
        return u;
    }

    // Every whole tile's centre shows `expected`, and the reference agrees.
    void expectEveryTile(const LookUniforms& u, host::Rgba8 expected) const {
        const Readback frame = readAll();
        for (int row = 0; row < wholeRows(u); ++row) {
            for (int col = 0; col < wholeColumns(u); ++col) {
                const Pixel at = tileCentre(u, col, row);
                SCOPED_TRACE("tile " + std::to_string(col) + "," + std::to_string(row));
                // Two separate checks with the helpers' default tolerances: within 1 of the
                // written bytes, and within 2 of the model's colour. Neither stops the loop, so a
                // failure lists every wrong tile.
                EXPECT_TRUE(bytesNear(frame.at(at), expected));
                EXPECT_TRUE(colorNear(frame.at(at), expectedAt(u, at, toColor(kGreyInput))));
            }
        }
    }
};

TEST_F(MosaicTiles, TileColorOptionPaintsEveryPlainTile) {
    struct Case {
        const char* name;
        float option;
        host::Rgba8 expected;
    };
    // Options go to the plugin as plain floats. The last two cases lie on either side of 2.5 to
    // show that the value is rounded, not cut off: truncation would turn 2.6 into Black.
    const Case cases[] = {
        {"Red", 0.0f, kRed},
        {"Blue", 1.0f, kBlue},
        {"Black", 2.0f, kBlack},
        {"Yellow", 3.0f, kYellow},
        {"Green", 4.0f, kGreen},
        {"2.4 rounds to Black", 2.4f, kBlack},
        {"2.6 rounds to Yellow", 2.6f, kYellow},
    };
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGreyInput),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = wall();
    // With both shares at 0, no tile shows the performer or turns white, which leaves "Tile Color"
    // alone to decide.
    u.p[Param::Show] = 0.0f;
    u.p[Param::WhiteTiles] = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u.p[Param::TileColor] = c.option;
        apply(u);
        draw(input);
        expectEveryTile(u, c.expected);
    }
}

TEST_F(MosaicTiles, ShowAndWhiteTilesAtTheirEndsDecideEveryTile) {
    struct Case {
        const char* name;
        float show;
        float white;
        host::Rgba8 expected;
    };
    // Draws lie in [0, 1), so a share of 0 picks no tile and a share of 1 picks all of them. Plain
    // tiles come out red because "Tile Color" keeps its default.
    const Case cases[] = {
        {"none shown, none white", 0.0f, 0.0f, kRed},
        {"none shown, all white", 0.0f, 1.0f, kWhite},
        {"all shown, none white", 1.0f, 0.0f, kLightTone},
        {"all shown, all white: the performer wins", 1.0f, 1.0f, kLightTone},
    };
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGreyInput),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = wall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u.p[Param::Show] = c.show;
        u.p[Param::WhiteTiles] = c.white;
        apply(u);
        draw(input);
        expectEveryTile(u, c.expected);
    }
}

TEST_F(MosaicTiles, MixedWallFollowsEachTilesDraw) {
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGreyInput),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = wall();
    // About 13 whole columns by 7 whole rows, 91 tiles in place of 32.
    u.p[Param::TileSize] = 0.5f; // 23 px tiles: more of them to draw from
    u.p[Param::Show] = 0.5f;
    u.p[Param::WhiteTiles] = 0.5f;
    apply(u);
    draw(input);

    const Readback frame = readAll();
    int performer = 0;
    int white = 0;
    int colored = 0;
    int checked = 0;
    for (int row = 0; row < wholeRows(u); ++row) {
        for (int col = 0; col < wholeColumns(u); ++col) {
            const Vec2 tile{static_cast<float>(col), static_cast<float>(row)};
            // With both thresholds at 0.5, a tile is skipped when either draw lies between 0.47
            // and 0.53, roughly 12 % of tiles if the draws are evenly spread.
            if (!drawIsClear(u, tile)) {
                continue;
            }
            const Pixel at = tileCentre(u, col, row);
            SCOPED_TRACE("tile " + std::to_string(col) + "," + std::to_string(row));
            const TileDraw d = tileDraw(u, tile);
            // The performer is tested first, so a tile that is both shown and white counts as
            // shown.
            const host::Rgba8 expected = d.shown ? kLightTone : (d.white ? kWhite : kRed);
            EXPECT_TRUE(bytesNear(frame.at(at), expected));
            EXPECT_TRUE(colorNear(frame.at(at), expectedAt(u, at, toColor(kGreyInput))));
            (d.shown ? performer : (d.white ? white : colored)) += 1;
            ++checked;
        }
    }
    // The wall must hold all three kinds, or the test proves little.
    EXPECT_GT(performer, 0);
    EXPECT_GT(white, 0);
    EXPECT_GT(colored, 0);
    // Guards against a margin that skips too much. For 91 tiles the integer division gives 68, so
    // at least 69 must have been compared.
    EXPECT_GT(checked, wholeRows(u) * wholeColumns(u) * 3 / 4);
}

} // namespace
} // namespace look
