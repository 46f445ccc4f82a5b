// Covers: host/render/live/tap_tempo.cpp.
// Tap tempo and the live bar position.
#include "host/render/live/tap_tempo.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(TapTempoTest, TempoFollowsTheTaps) {
    TapTempo taps;
    EXPECT_FALSE(taps.tap(10.0));
    EXPECT_DOUBLE_EQ(*taps.tap(10.5), 120.0);
    EXPECT_DOUBLE_EQ(*taps.tap(11.0), 120.0);
    // Averaged over the taps, not the last gap alone.
    EXPECT_DOUBLE_EQ(*taps.tap(11.6), 60.0 * 3 / 1.6);
}

TEST(TapTempoTest, ALongPauseStartsANewCount) {
    TapTempo taps;
    taps.tap(0.0);
    taps.tap(0.5);
    EXPECT_FALSE(taps.tap(0.5 + kTapGapSeconds + 0.1));
    EXPECT_DOUBLE_EQ(*taps.tap(0.5 + kTapGapSeconds + 0.1 + 0.4), 150.0);
}

TEST(TapTempoTest, KeepsTheLatestTapsAndStaysInRange) {
    TapTempo taps;
    for (int i = 0; i < 20; ++i) {
        taps.tap(i * 1.0);
    }
    // Only the latest taps count: a change of pace shows soon.
    for (int i = 0; i < kTapsKept; ++i) {
        taps.tap(20.0 + i * 0.25);
    }
    EXPECT_DOUBLE_EQ(*taps.tap(20.0 + kTapsKept * 0.25), 240.0);
    TapTempo fast;
    fast.tap(0.0);
    EXPECT_DOUBLE_EQ(*fast.tap(0.001), 999.0);
    TapTempo slow;
    slow.tap(0.0);
    EXPECT_DOUBLE_EQ(*slow.tap(kTapGapSeconds), 30.0);
}

TEST(LiveBeatTest, PhaseAdvancesAtTheTempoThatHolds) {
    LiveBeat beat(120.0); // a bar every 2 s
    EXPECT_FLOAT_EQ(beat.phaseAt(0.0), 0.0f);
    EXPECT_FLOAT_EQ(beat.phaseAt(0.5), 0.25f);
    beat.setBpm(60.0); // a bar every 4 s from here
    EXPECT_FLOAT_EQ(beat.phaseAt(1.5), 0.5f);
    // Time never runs back.
    EXPECT_FLOAT_EQ(beat.phaseAt(1.0), 0.5f);
    EXPECT_FLOAT_EQ(beat.phaseAt(3.5), 0.0f);
}

TEST(LiveBeatTest, ATapPutsTheNearestBeatOnIt) {
    LiveBeat beat(120.0);  // a beat every 0.5 s, a quarter bar
    beat.alignBeatAt(0.6); // 0.2 beats late: back onto beat 1
    EXPECT_FLOAT_EQ(beat.phaseAt(0.6), 0.25f);
    beat.alignBeatAt(1.4); // 0.4 beats early of the next: forward onto beat 3
    EXPECT_FLOAT_EQ(beat.phaseAt(1.4), 0.75f);
}

} // namespace
} // namespace host
