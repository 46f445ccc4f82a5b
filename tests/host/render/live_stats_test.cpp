// Covers: host/render/live/live_stats.cpp.
// A live run's counts, over the last second and in the closing lines.
#include "host/render/live/live_stats.h"

#include <gtest/gtest.h>

#include <sstream>

namespace host {
namespace {

TEST(LiveStatsTest, RecentFiguresCoverTheLastSecondOnly) {
    LiveStats stats;
    for (int i = 0; i < 30; ++i) {
        // The first 20 frames are slow on purpose: over the whole run the median would be 50 ms,
        // so a result of 2 ms proves that old frames are left out.
        stats.drawn(i * 0.1, i < 20 ? 50.0 : 2.0);
    }
    stats.dropped(3);
    stats.analysisResult(1.0);
    stats.analysisResult(2.5);
    stats.analysisResult(2.8);
    EXPECT_EQ(stats.framesDrawn(), 30);
    EXPECT_EQ(stats.framesDropped(), 3);
    EXPECT_EQ(stats.analysisResults(), 3);
    // At 2.95 s the last second holds frames 20..29 (2.0 to 2.9 s).
    EXPECT_DOUBLE_EQ(stats.recentFps(2.95), 10.0);
    EXPECT_DOUBLE_EQ(stats.recentMedianMillis(2.95), 2.0);
    // Only the results at 2.5 and 2.8 s lie in the window; the one at 1.0 s still counts in the
    // total.
    EXPECT_DOUBLE_EQ(stats.recentResultsPerSecond(2.95), 2.0);
    const auto lines = stats.overlayLines(2.95, 128.0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "drawn 30  dropped 3  (10 fps)");
    EXPECT_EQ(lines[1], "plugin 2.00 ms per frame (host thread)");
    EXPECT_EQ(lines[2], "analysis 2 results per second");
    EXPECT_EQ(lines[3], "tempo 128.0 bpm");
}

TEST(LiveStatsTest, ClosingLinesSayWhatWasMeasured) {
    LiveStats stats;
    // With two values the median is the lower one, 4 ms, and not the average of 5.
    stats.drawn(0.0, 4.0);
    stats.drawn(0.1, 6.0);
    stats.analysisResult(0.1);
    std::ostringstream measured;
    // The result rate is taken over the 0.5 s in which the stats were shown, not over the 2 s run:
    // 1 / 0.5 = 2.0 per second.
    printLiveStats(stats, 2.0, 0.5, measured);
    EXPECT_EQ(measured.str(),
              "frames drawn: 2, dropped: 0 in 2.0 s\n"
              "host thread per frame (plugMain code 17): median 4.00 ms, 95th percentile 6.00 "
              "ms\n"
              "analysis results received: 1 in 0.5 s with the stats shown (2.0 per second; "
              "frames whose recovered person mask changed)\n");
    std::ostringstream unmeasured;
    // With no time shown there is nothing to divide by, so the line says so instead of giving a
    // rate.
    printLiveStats(stats, 2.0, 0.0, unmeasured);
    EXPECT_NE(unmeasured.str().find("analysis results received: not measured"), std::string::npos);
}

// A still's mask settles after the first results and later ones repeat
// it: the stats say so rather than "0 results per second".
TEST(LiveStatsTest, ASettledStillSaysSoInsteadOfNoResults) {
    LiveStats stats;
    stats.setStill(true);
    stats.drawn(0.0, 4.0);
    stats.analysisResult(0.1);
    stats.maskShown(true);
    EXPECT_EQ(stats.overlayLines(0.5, 120.0)[2], "analysis 1 results per second");
    EXPECT_EQ(stats.overlayLines(3.0, 120.0)[2],
              "analysis: mask settled (a still's results repeat it)");
    std::ostringstream closing;
    printLiveStats(stats, 3.0, 3.0, closing);
    EXPECT_NE(closing.str().find("analysis: the still's mask settled; its later results repeat "
                                 "it, which the plugin's drawing does not tell apart\n"),
              std::string::npos)
        << closing.str();

    LiveStats video; // a video's mask that stops changing is worth its "0"
    video.maskShown(true);
    EXPECT_EQ(video.overlayLines(3.0, 120.0)[2], "analysis 0 results per second");
    LiveStats empty; // nor does a still whose analysis found nobody settle
    empty.setStill(true);
    empty.maskShown(false);
    EXPECT_EQ(empty.overlayLines(3.0, 120.0)[2], "analysis 0 results per second");
}

} // namespace
} // namespace host
