// Covers: fx/subject/readback_schedule.cpp.
// Which live frames start a read-back, given the host's frame times: every
// second frame at 60 fps however the clock rounds, every frame at 30 and
// below, 30 a second at 144, and a clock that jumps back or stalls, or a
// frame that could not submit, moves the grid without a burst.
#include "fx/subject/readback_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using Times = std::vector<double>;
using Frames = std::vector<int>;

// The frame times a host gives the plugin at `fps`, as the plugin's clock
// computes them: whole nanoseconds since its first reading, in seconds.
Times hostFrames(double fps, int count, double start = 0.0) {
    Times times;
    for (int i = 0; i < count; ++i) {
        const std::int64_t ns = std::llround((start + i / fps) * 1e9);
        times.push_back(static_cast<double>(ns) / 1e9);
    }
    return times;
}

// The same, each frame up to `ms` early or late (a fixed pseudo-random pattern).
Times jittered(Times times, double ms) {
    std::uint32_t state = 12345u;
    for (double& t : times) {
        state = state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
        t += (unit * 2.0 - 1.0) * ms * 1e-3;
    }
    return times;
}

Times joined(Times a, const Times& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Frames every(int step, int from, int to) {
    Frames frames;
    for (int i = from; i < to; i += step) {
        frames.push_back(i);
    }
    return frames;
}

Frames joined(Frames a, const Frames& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The frames that start a read-back; those in `blocked` cannot (no free
// slot, or a finished read-back still waits for the worker).
Frames submittingFrames(const Times& times, const std::set<int>& blocked = {}) {
    fx::ReadbackSchedule schedule;
    Frames frames;
    for (int i = 0; i < static_cast<int>(times.size()); ++i) {
        if (schedule.due(times[i]) && blocked.count(i) == 0) {
            schedule.submitted(times[i]);
            frames.push_back(i);
        }
    }
    return frames;
}

// At most 30 a second: n read-backs after one never come sooner than n
// intervals minus the earliness allowed (pairs across a backward jump aside).
std::string tooSoon(const Times& times, const Frames& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            const double span = times[frames[j]] - times[frames[i]];
            const double least = static_cast<double>(j - i) * fx::ReadbackSchedule::kInterval -
                                 fx::ReadbackSchedule::kEarliness - 1e-9;
            if (span >= 0.0 && span < least) {
                return std::to_string(j - i) + " read-backs in " + std::to_string(span) +
                       " s after frame " + std::to_string(frames[i]);
            }
        }
    }
    return "";
}

TEST(ReadbackSchedule, SubmitsOnTheFramesEachRateAllows) {
    const Times stalledFrom60 = joined(hostFrames(60.0, 60), Times(10, 59 / 60.0));
    const struct Case {
        const char* name;
        Times times;
        Frames expected;
    } cases[] = {
        {"60 fps, nanosecond clock", hostFrames(60.0, 600), every(2, 0, 600)},
        {"60 fps, exact doubles",
         [] {
             Times t;
             for (int i = 0; i < 600; ++i) {
                 t.push_back(100.0 + i / 60.0);
             }
             return t;
         }(),
         every(2, 0, 600)},
        {"59.94 fps, 2 ms jitter", jittered(hostFrames(60000.0 / 1001.0, 600, 3.0), 2.0),
         every(2, 0, 600)},
        {"30 fps, 2 ms jitter", jittered(hostFrames(30.0, 300), 2.0), every(1, 0, 300)},
        {"24 fps", hostFrames(24.0, 240), every(1, 0, 240)},
        // Back by five seconds at frame 60: the grid starts again there.
        {"60 fps, clock jumps back", joined(hostFrames(60.0, 60, 10.0), hostFrames(60.0, 60, 5.0)),
         joined(every(2, 0, 60), every(2, 60, 120))},
        // A frozen clock for ten frames, then two seconds of nothing: one
        // read-back when time moves on, and the grid again from there.
        {"60 fps, clock stalls", joined(stalledFrom60, hostFrames(60.0, 60, 59 / 60.0 + 2.0)),
         joined(every(2, 0, 60), every(2, 70, 130))},
    };
    for (const Case& c : cases) {
        const Frames got = submittingFrames(c.times);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(tooSoon(c.times, got), "") << c.name;
    }
}

TEST(ReadbackSchedule, ThirtyASecondAtHighFrameRates) {
    for (const double fps : {144.0, 120.0, 75.0}) {
        const Times times = hostFrames(fps, static_cast<int>(fps * 10.0));
        const Frames got = submittingFrames(times);
        EXPECT_NEAR(static_cast<double>(got.size()), 300.0, 1.0) << fps << " fps over 10 s";
        EXPECT_EQ(tooSoon(times, got), "") << fps;
        // Evenly spread: consecutive read-backs stay within a frame of 1/30 s.
        for (std::size_t i = 1; i < got.size(); ++i) {
            const double gap = times[got[i]] - times[got[i - 1]];
            EXPECT_LT(std::fabs(gap - fx::ReadbackSchedule::kInterval), 1.0 / fps + 1e-9)
                << fps << " fps, frame " << got[i];
        }
    }
}

TEST(ReadbackSchedule, AFrameThatCouldNotSubmitMovesTheGridWithoutABurst) {
    const Times times = hostFrames(60.0, 40);
    // Frame 2 was due but could not submit: frame 3 does, and the next
    // read-back is a whole interval after it, not on the next frame.
    EXPECT_EQ(submittingFrames(times, {2}), joined(Frames{0}, every(2, 3, 40)));
    EXPECT_EQ(submittingFrames(times, {2, 3, 4, 5}), joined(Frames{0}, every(2, 6, 40)));
}

} // namespace
