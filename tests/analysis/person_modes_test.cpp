// Covers: plugin/effect_shell.cpp, fx/subject/subject_gpu.cpp, fx/subject/person_analysis.cpp,
//   effects/mosaic/mosaic.cpp, through plugMain ("Person" end to end).
// The "Person" modes end to end: which tiles' pixels show the performer in
// two tones and which keep the plain tile colour, over the bundled photo.
#include "analysis_fixture.h"
#include "host/gl_state_snapshot.h"
#include "host_state_expectation.h"
#include "wall_pixels.h"

#include <gtest/gtest.h>

namespace analysis {
namespace {

// Rows top-down in the 512x512 photograph.
constexpr Region kFace{"face", 190, 60, 260, 140};
// Like kFace, must lie wholly on the performer: a single interior pixel here in plain tile colour
// fails expectAllTones.
constexpr Region kSuit{"suit", 80, 300, 200, 460};
// Like kBackdrop, must lie wholly off the performer, since the AI person test accepts nothing but
// tile colour there.
constexpr Region kFlag{"flag", 0, 0, 100, 150};
constexpr Region kBackdrop{"backdrop", 320, 0, 510, 200};
constexpr Region kWholePhoto{"whole photo", 0, 0, 512, 512};

class PersonModeTest : public AnalysisTest {
protected:
    // Region coordinates go in unscaled, so they fit only a frame that is as large as the
    // photograph.
    RegionCount count(const host::Image& frame, const Region& region) const {
        return countRegion(frame, region, tileSize(), kBlueTile);
    }

    void expectAllTones(const host::Image& frame, const Region& region) const {
        const RegionCount c = count(frame, region);
        // A region without interior pixels would pass the next check as 0 == 0, so one tone must
        // be seen first.
        EXPECT_GT(c.tone, 0) << region.what;
        // Equal to the sum of all four kinds only when the other three are zero: 300 tones and one
        // stray pixel give 300 against 301.
        EXPECT_EQ(c.tone, c.tile + c.tone + c.transparent + c.other)
            << region.what << ": " << describe(c);
    }

    void expectAllTileColor(const host::Image& frame, const Region& region) const {
        const RegionCount c = count(frame, region);
        EXPECT_GT(c.tile, 0) << region.what;
        EXPECT_EQ(c.tile, c.tile + c.tone + c.transparent + c.other)
            << region.what << ": " << describe(c);
    }

    void expectHostState() const { expectHostDefaultsLeft(framebuffer().name()); }
};

TEST_F(PersonModeTest, FirstFrameOfAnAiPersonInstanceShowsNoPerformer) {
    open(astronaut());
    showEveryTile(fx::PersonMode::AIPerson);
    // Drawn once, with no wait for a mask: even then the unmasked picture must not flash up.
    const host::Image frame = draw();
    expectAllTileColor(frame, kWholePhoto);
    expectHostState();
}

TEST_F(PersonModeTest, AiPersonCutsTheAstronautOutOfTheBackground) {
    open(astronaut());
    showEveryTile(fx::PersonMode::AIPerson);
    // Stops at the first frame with even one tone pixel in the face. That same frame then has to
    // pass the full region checks, so the first mask to show must already be complete over face
    // and suit.
    const host::Image frame =
        drawUntil([&](const host::Image& drawn) { return count(drawn, kFace).tone > 0; },
                  std::chrono::seconds(10));
    ASSERT_GT(count(frame, kFace).tone, 0) << "no analysis result within 10 s";
    for (const Region& person : {kFace, kSuit}) {
        expectAllTones(frame, person);
    }
    for (const Region& background : {kFlag, kBackdrop}) {
        expectAllTileColor(frame, background);
    }
    expectHostState();
}

// Alpha 0 on the left half, 255 on the right: the mask is 1 only on the
// right; on the left the look keeps the input's transparency.
TEST_F(PersonModeTest, InputAlphaFollowsTheInputsAlpha) {
    host::Image picture = astronaut();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width / 2; ++x) {
            // Only alpha is cleared and the colours stay. The left half counts as transparent only
            // if all four output bytes are 0, so the colour must not leak through.
            picture.pixel(x, y)[3] = 0;
        }
    }
    open(picture);
    showEveryTile(fx::PersonMode::InputAlpha);
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        const host::Image frame = draw();
        // The halves meet at x = 256; 8 pixels on either side are left out so that the boundary
        // itself is not judged.
        const RegionCount left = count(frame, {"left half", 0, 0, 248, 512});
        EXPECT_EQ(left.transparent, left.tile + left.tone + left.transparent + left.other)
            << "frame " << frameIndex << ", left half: " << describe(left);
        // Holds from frame 0: this mode gets no waiting loop, unlike the AI person test.
        expectAllTones(frame, {"right half", 264, 0, 512, 512});
    }
    expectHostState();
}

TEST_F(PersonModeTest, WholeFrameDrawsTheBackgroundInTonesToo) {
    open(astronaut());
    showEveryTile(fx::PersonMode::WholeFrame);
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        expectAllTones(draw(), kWholePhoto);
    }
    expectHostState();
}

} // namespace
} // namespace analysis
