// Covers: host/render/beat_clock.cpp.
#include "host/render/beat_clock.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// One frame number with the rates that turn it into a phase. For frame 30 at 60 fps and 128 bpm,
// 0.5 s have passed and a bar lasts 4 * 60 / 128 = 1.875 s, giving 0.2666667. A rate of 0 fps is
// expected to give phase 0.
struct PhaseCase {
    std::int64_t frame;
    double fps;
    double bpm;
    float expected;
};

void PrintTo(const PhaseCase& c, std::ostream* os) {
    *os << "frame " << c.frame << " at " << c.fps << " fps, " << c.bpm << " bpm";
}

class BarPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(BarPhaseTest, IsTheFractionOfTheCurrentBar) {
    const PhaseCase& c = GetParam();
    EXPECT_NEAR(barPhaseAt(c.frame, c.fps, c.bpm), c.expected, 1e-6);
}

// At 120 bpm a four-beat bar lasts 2 s: 60 frames at 30 fps.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarPhaseTest,
    ::testing::Values(PhaseCase{0, 30, 120, 0.0f}, PhaseCase{15, 30, 120, 0.25f},
                      PhaseCase{59, 30, 120, 59.0f / 60.0f}, PhaseCase{60, 30, 120, 0.0f},
                      PhaseCase{90, 30, 120, 0.5f}, PhaseCase{30, 60, 128, 0.2666667f},
                      PhaseCase{1000000, 30, 120, 0.6666667f}, PhaseCase{10, 0, 120, 0.0f}));

// A phase just under 1 can round up to 1.0f when narrowed to float. At these rates a bar is about
// 54.08 frames, so the 92 or so bars covered here begin at ever different fractions of a frame.
TEST(BarPhase, StaysBelowOneForEveryFrame) {
    for (std::int64_t frame = 0; frame < 5000; ++frame) {
        const float phase = barPhaseAt(frame, 29.97, 133.0);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LT(phase, 1.0f);
    }
}

} // namespace
} // namespace host
