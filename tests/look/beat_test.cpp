// Covers: effects/mosaic/mosaic.cpp (the beat count), plugin/fx_plugin_frame.cpp (the host's bar
//   phase), through plugMain.
// The beat counter seen through the wall: with "Beat Flip" on, tiles take
// their draws from the beat count, which follows the host's bar phase.
#include "look_fixture.h"
#include "look_images.h"

#include <string>

namespace look {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr host::Rgba8 kGrey{64, 64, 64, 255};

struct Step {
    float barPhase;
    int beatCount;
};

class MosaicBeat : public LookTest {
protected:
    // 23 px tiles, half of them showing the performer, half of the plain
    // ones white: a new beat redraws a good share of the wall.
    LookUniforms flippingWall() const {
        LookUniforms u = steadyUniforms(kWidth, kHeight);
        u.p[Param::TileSize] = 0.5f;
        u.p[Param::Show] = 0.5f;
        u.p[Param::WhiteTiles] = 0.5f;
        return u;
    }

    // Draws one frame per step and checks every clearly drawn tile against
    // the wall of the expected beat; also proves that the neighbouring beats
    // would have looked different on the tiles checked.
    void runSteps(const std::vector<Step>& steps) {
        open(kWidth, kHeight);
        const host::HostTexture input(uniformPixels(kWidth, kHeight, kGrey),
                                      {.width = kWidth, .height = kHeight});
        LookUniforms u = flippingWall();
        apply(u);
        for (const Step& step : steps) {
            SCOPED_TRACE("bar phase " + std::to_string(step.barPhase) + ", beat " +
                         std::to_string(step.beatCount));
            setBarPhase(step.barPhase);
            draw(input);
            const Readback frame = readAll();

            u.beatCount = static_cast<float>(step.beatCount);
            LookUniforms before = u;
            before.beatCount -= 1.0f;
            LookUniforms after = u;
            after.beatCount += 1.0f;
            int unlikeBefore = 0;
            int unlikeAfter = 0;
            for (int row = 0; row < wholeRows(u); ++row) {
                for (int col = 0; col < wholeColumns(u); ++col) {
                    const Vec2 tile{static_cast<float>(col), static_cast<float>(row)};
                    if (!drawIsClear(u, tile)) {
                        continue;
                    }
                    const Pixel at = tileCentre(u, col, row);
                    const Vec4 expected = expectedAt(u, at, toColor(kGrey));
                    EXPECT_TRUE(colorNear(frame.at(at), expected)) << "tile " << col << "," << row;
                    unlikeBefore +=
                        colorNear(frame.at(at), expectedAt(before, at, toColor(kGrey))) ? 0 : 1;
                    unlikeAfter +=
                        colorNear(frame.at(at), expectedAt(after, at, toColor(kGrey))) ? 0 : 1;
                }
            }
            EXPECT_GT(unlikeBefore, 0);
            EXPECT_GT(unlikeAfter, 0);
        }
    }
};

TEST_F(MosaicBeat, FourBeatsToTheBarAndOnIntoTheNext) {
    runSteps({{0.0f, 0}, {0.3f, 1}, {0.6f, 2}, {0.9f, 3}, {0.1f, 4}, {0.05f, 4}});
}

// A backward step of half a bar or less is a host re-syncing, not a new bar.
TEST_F(MosaicBeat, SmallBackwardStepStaysInTheBar) {
    runSteps({{0.0f, 0}, {0.9f, 3}, {0.5f, 2}, {0.45f, 1}, {0.95f, 3}, {0.2f, 4}});
}

TEST_F(MosaicBeat, StillPhaseKeepsTheWallStill) {
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGrey),
                                  {.width = kWidth, .height = kHeight});
    apply(flippingWall());
    setBarPhase(0.3f);
    draw(input);
    const Readback first = readAll();
    for (int frame = 0; frame < 3; ++frame) {
        setBarPhase(0.3f);
        draw(input);
        EXPECT_EQ(readAll().pixels, first.pixels) << "frame " << frame;
    }
}

// Without "Beat Flip" each tile flips on its own clock, offset by its phase:
// the first frame of an instance has effect time 0, so its tick is
// floor(7 x phase), and at "Flip Speed" 0 (0.001 flips a second) the wall
// stays put over the next frames.
TEST_F(MosaicBeat, WithoutBeatFlipTilesStartFromTheirOwnPhase) {
    open(kWidth, kHeight);
    const host::HostTexture input(uniformPixels(kWidth, kHeight, kGrey),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = flippingWall();
    u.p[Param::BeatFlip] = 0.0f;
    u.p[Param::FlipSpeed] = 0.0f;
    apply(u);
    draw(input);
    const Readback first = readAll();

    LookUniforms onBeat = u;
    onBeat.p[Param::BeatFlip] = 1.0f;
    int unlikeBeatZero = 0;
    for (int row = 0; row < wholeRows(u); ++row) {
        for (int col = 0; col < wholeColumns(u); ++col) {
            const Vec2 tile{static_cast<float>(col), static_cast<float>(row)};
            if (!drawIsClear(u, tile)) {
                continue;
            }
            const Pixel at = tileCentre(u, col, row);
            EXPECT_TRUE(colorNear(first.at(at), expectedAt(u, at, toColor(kGrey))))
                << "tile " << col << "," << row;
            unlikeBeatZero +=
                colorNear(first.at(at), expectedAt(onBeat, at, toColor(kGrey))) ? 0 : 1;
        }
    }
    EXPECT_GT(unlikeBeatZero, 0) << "the phase offset made no difference";

    for (int frame = 0; frame < 2; ++frame) {
        draw(input);
        EXPECT_EQ(readAll().pixels, first.pixels) << "frame " << frame;
    }
}

} // namespace
} // namespace look
