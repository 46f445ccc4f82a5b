// Covers: host/render/input/picture_clock.cpp.
// Start times of decoded pictures, as files and live sources both take them.
#include "host/render/input/picture_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

// Feeds lists of decoder time stamps through a clock and checks the start and duration written
// into each frame. A row of the table gives the timing, the stamps in time-base units (or none)
// and the starts expected in seconds. The pictures of a row share one clock, since a start depends
// on the pictures before it.
struct ClockCase {
    const char* label;
    PictureTiming timing;
    std::vector<std::optional<std::int64_t>> stamps;
    std::vector<double> starts;
    double duration;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.label;
}

class PictureClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(PictureClockTest, StartsCountFromTheFirstPicture) {
    PictureClock clock(GetParam().timing);
    for (std::size_t i = 0; i < GetParam().stamps.size(); ++i) {
        SourceFrame frame;
        clock.time(GetParam().stamps[i], frame);
        EXPECT_DOUBLE_EQ(frame.start, GetParam().starts[i]) << "picture " << i;
        EXPECT_EQ(frame.duration, GetParam().duration) << "picture " << i;
    }
}

constexpr std::nullopt_t kNone = std::nullopt;

// Starts are stamp times less the origin: (5 - 4) * 0.5 = 0.5. An unstamped picture follows one
// duration after the last; in that row stamp 10 is 5.0 s and starts at 4.75, so the origin there
// is 0.25 s. With steady set, stamp 11 after 12 is held at 2.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureClockTest,
    ::testing::Values(
        ClockCase{
            "StampsFromTheFirst", {.timeBase = 0.5, .fps = 4.0}, {4, 5, 7}, {0.0, 0.5, 1.5}, 0.25},
        ClockCase{"UnstampedFollowAtTheNominalRate",
                  {.timeBase = 0.5, .fps = 4.0},
                  {kNone, kNone, 10, kNone},
                  {0.0, 0.25, 4.75, 5.0},
                  0.25},
        ClockCase{"NoStatedRateIsThirty",
                  {.timeBase = 1.0},
                  {kNone, kNone},
                  {0.0, 1.0 / 30.0},
                  1.0 / 30.0},
        ClockCase{
            "AFileMayStepBack", {.timeBase = 1.0, .fps = 1.0}, {10, 12, 11}, {0.0, 2.0, 1.0}, 1.0},
        ClockCase{"ALiveClockNeverStepsBack",
                  {.timeBase = 1.0, .fps = 1.0, .steady = true},
                  {10, 12, 11, 13},
                  {0.0, 2.0, 2.0, 3.0},
                  1.0},
        ClockCase{"AStillLastsForEver", {.timeBase = 1.0, .still = true}, {0}, {0.0}, kForever}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

} // namespace
} // namespace host
