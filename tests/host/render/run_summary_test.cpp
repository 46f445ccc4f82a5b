// Covers: host/render/file_run/run_summary.cpp.
#include "host/render/file_run/run_summary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace host {
namespace {

// One call of percentile: the values in whatever order, the fraction from 0 to 1, and the value of
// the list that should come back.
struct PercentileCase {
    std::vector<double> values;
    double fraction;
    double expected;
};

void PrintTo(const PercentileCase& c, std::ostream* os) {
    *os << "fraction " << c.fraction << " of " << c.values.size() << " values";
}

class PercentileTest : public ::testing::TestWithParam<PercentileCase> {};

// Nearest rank means the result is one of the values, never a mean of two: the median of 4, 1, 3,
// 2 is 2, not 2.5.
TEST_P(PercentileTest, NearestRank) {
    EXPECT_DOUBLE_EQ(percentile(GetParam().values, GetParam().fraction), GetParam().expected);
}

// The last two cases sit on either side of a rank edge. 0.95 of 20 values is rank 19, so a single
// 9 at rank 20 is not reached and the result is 1; with two of them rank 19 is a 9. An empty list
// gives 0, fraction 0 the smallest value and fraction 1 the largest.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentileTest,
    ::testing::Values(
        PercentileCase{{}, 0.5, 0.0}, PercentileCase{{7}, 0.95, 7},
        PercentileCase{{3, 1, 2}, 0.5, 2}, PercentileCase{{4, 1, 3, 2}, 0.5, 2},
        PercentileCase{{5, 1, 4, 2, 3}, 0.0, 1}, PercentileCase{{5, 1, 4, 2, 3}, 1.0, 5},
        PercentileCase{std::vector<double>(19, 1.0), 0.95, 1},
        PercentileCase{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9}, 0.95, 1},
        PercentileCase{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9}, 0.95, 9}));

TEST(PrintSummary, EveryPart) {
    RunSummary summary;
    summary.frames = 3;
    summary.width = 64;
    summary.height = 48;
    summary.fps = 29.97;
    summary.destination = "out/x.mp4";
    summary.encoding = "H.264, libx264";
    summary.processMillis = {2.0, 1.0, 3.0};
    summary.maskChanges = 2;
    summary.pluginLog = {"first line", "second line"};
    std::ostringstream out;
    printSummary(summary, out);
    EXPECT_EQ(out.str(), "wrote 3 frames of 64x48 at 29.97 fps to out/x.mp4 (H.264, libx264)\n"
                         "host thread per frame (plugMain code 17): median 2.00 ms, 95th "
                         "percentile 3.00 ms\n"
                         "analysis results received: 2 (frames whose recovered person mask "
                         "changed)\n"
                         "plugin log: first line\n"
                         "plugin log: second line\n");
}

// With no encoding set, the first line ends after the destination, without brackets. A whole rate
// prints as 30, while 29.97 above keeps its decimals.
TEST(PrintSummary, OneFrameIsAFrame) {
    RunSummary summary;
    summary.frames = 1;
    summary.width = 8;
    summary.height = 8;
    summary.fps = 30;
    summary.destination = "one.png";
    std::ostringstream out;
    printSummary(summary, out);
    // rfind from position 0 can match only at the start, so this checks the first line and leaves
    // the rest open.
    EXPECT_EQ(out.str().rfind("wrote 1 frame of 8x8 at 30 fps to one.png\n", 0), 0u) << out.str();
    EXPECT_EQ(frameCount(0), "0 frames");
    EXPECT_EQ(frameCount(2), "2 frames");
}

// The measured rate is cut to one decimal, 22.44 to 22.4, beside the rate that was asked for.
TEST(PrintSummary, SaysWhenPacingFellBehind) {
    RunSummary summary;
    summary.fps = 30;
    summary.fellBehindFps = 22.44;
    std::ostringstream out;
    printSummary(summary, out);
    EXPECT_NE(out.str().find("kept up only 22.4 fps of 30"), std::string::npos) << out.str();
}

// A summary whose maskChanges was never set must say that nothing was observed, which differs from
// a count of 0.
TEST(PrintSummary, WithoutMasksSaysHowToSeeResults) {
    RunSummary summary;
    std::ostringstream out;
    printSummary(summary, out);
    EXPECT_NE(out.str().find("analysis results received: not observed"), std::string::npos);
    EXPECT_NE(out.str().find("--mask-out DIR"), std::string::npos);
    EXPECT_NE(out.str().find("plugin log: nothing"), std::string::npos);
}

} // namespace
} // namespace host
