// Covers: host/render/render_plan.cpp.
#include "host/render/render_plan.h"

#include "host/render/input/frame_source.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Works out a render's size, rate and length from the options and the facts about its input, and
// checks each figure. Given options come first, then what the input states, then defaults: 30 fps
// and, for a still outside a window, four seconds. Rows build their options through with() and
// share three inputs. Two counts come out: a limit that ends the run, empty when there is none,
// and an estimate, 0 when the length is not known.
struct PlanCase {
    const char* label;
    RenderOptions options;
    InputFacts input;
    OutputKind output;
    int width;
    int height;
    double fps;
    std::optional<long long> maxFrames;
    long long expectedFrames;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.label;
}

// Starts from default options, so a row states just what it changes. A plain function pointer is
// enough because the lambdas capture nothing.
RenderOptions with(void (*change)(RenderOptions&)) {
    RenderOptions options;
    change(options);
    return options;
}

const InputFacts kStill{512, 512, 0.0, kForever, true};
const InputFacts kClip{640, 360, 25.0, 2.0, false};
// No stated rate (0.0) and no known length (-1.0): the plan falls back to 30 fps and expects 0
// frames.
const InputFacts kOddClip{641, 361, 0.0, -1.0, false};

class RenderPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RenderPlanTest, WorksOutSizeRateAndLength) {
    const PlanCase& c = GetParam();
    const RenderPlan plan = planRender(c.options, c.input, c.output);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_DOUBLE_EQ(plan.fps, c.fps);
    EXPECT_EQ(plan.maxFrames, c.maxFrames);
    EXPECT_EQ(plan.expectedFrames, c.expectedFrames);
}

// The limit is the smaller of frames and seconds times rate: 1 s at 25 fps is 25, so frames = 10
// wins. The clip's own length caps the estimate but not the limit: 2 s * 25 = 50 beside a limit of
// 80. A still at 60 fps gets 240 frames, since its default is a time, not a count. Odd sides drop
// by one for video only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderPlanTest,
    ::testing::Values(
        PlanCase{
            "StillDefaultsToFourSeconds", {}, kStill, OutputKind::Video, 512, 512, 30, 120, 120},
        PlanCase{"StillSeconds", with([](RenderOptions& o) { o.seconds = 2; }), kStill,
                 OutputKind::Video, 512, 512, 30, 60, 60},
        PlanCase{"StillInAWindowPlaysUntilClosed", with([](RenderOptions& o) { o.window = true; }),
                 kStill, OutputKind::PngFrames, 512, 512, 30, std::nullopt, 0},
        PlanCase{"StillInAWindowForSomeSeconds", with([](RenderOptions& o) {
                     o.window = true;
                     o.seconds = 2;
                 }),
                 kStill, OutputKind::Video, 512, 512, 30, 60, 60},
        PlanCase{"StillFramesOverrideTheDefault", with([](RenderOptions& o) { o.frames = 200; }),
                 kStill, OutputKind::PngFrames, 512, 512, 30, 200, 200},
        PlanCase{"StillFpsAndSize", with([](RenderOptions& o) {
                     o.fps = 60;
                     o.width = 320;
                     o.height = 240;
                 }),
                 kStill, OutputKind::Video, 320, 240, 60, 240, 240},
        PlanCase{"ClipKeepsItsRate", {}, kClip, OutputKind::Video, 640, 360, 25, std::nullopt, 50},
        PlanCase{"ClipShorterThanTheLimit", with([](RenderOptions& o) { o.frames = 80; }), kClip,
                 OutputKind::Video, 640, 360, 25, 80, 50},
        PlanCase{"ClipCutBySeconds", with([](RenderOptions& o) { o.seconds = 1; }), kClip,
                 OutputKind::Video, 640, 360, 25, 25, 25},
        PlanCase{"SmallerLimitWins", with([](RenderOptions& o) {
                     o.seconds = 1;
                     o.frames = 10;
                 }),
                 kClip, OutputKind::Video, 640, 360, 25, 10, 10},
        PlanCase{"ClipAtAnotherRate", with([](RenderOptions& o) { o.fps = 50; }), kClip,
                 OutputKind::Video, 640, 360, 50, std::nullopt, 100},
        PlanCase{
            "OddSidesEvenForVideo", {}, kOddClip, OutputKind::Video, 640, 360, 30, std::nullopt, 0},
        PlanCase{"OddSidesKeptForPng",
                 {},
                 kOddClip,
                 OutputKind::PngFrames,
                 641,
                 361,
                 30,
                 std::nullopt,
                 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// The notes keep a fixed order: size, rate, --fast. Their count is asserted first, as the indexing
// below would run past the end of a shorter vector.
TEST(RenderPlan, TellsWhatItChanged) {
    RenderOptions fast;
    fast.fast = true;
    const RenderPlan plan = planRender(fast, kOddClip, OutputKind::Video);
    ASSERT_EQ(plan.notes.size(), 3u);
    EXPECT_NE(plan.notes[0].find("641x361 as 640x360"), std::string::npos) << plan.notes[0];
    EXPECT_NE(plan.notes[1].find("no frame rate"), std::string::npos) << plan.notes[1];
    EXPECT_NE(plan.notes[2].find("--fast"), std::string::npos) << plan.notes[2];
    EXPECT_TRUE(planRender(RenderOptions{}, kClip, OutputKind::Video).notes.empty());
}

} // namespace
} // namespace host
