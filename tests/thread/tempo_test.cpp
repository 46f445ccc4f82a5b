// Covers: plugin/fx_plugin_frame.cpp (code 38 across threads).
// Hosts send the tempo (code 38) from their audio or clock thread while the
// GL thread reads it for the frame. Under ThreadSanitizer this fails on any
// plain, unsynchronised store; everywhere it checks that a reader only ever
// sees values a writer sent.
#include "effects/mosaic/mosaic.h"
#include "plugin/fx_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TempoFromAnotherThread, TheDrawingThreadSeesOnlyTempiAndPhasesThatWereSent) {
    FxPlugin plugin(mosaic::kMosaicDesc);
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 20000; ++i) {
            // Tempi 100..199 and phases k/8, plus values the plugin refuses.
            plugin.setTempo(100.0f + static_cast<float>(i % 100),
                            static_cast<float>(i % 8) / 8.0f + static_cast<float>(i % 3));
            plugin.setTempo(-5.0f, 1e9f);
        }
        done.store(true);
    });
    int reads = 0;
    while (!done.load() || reads == 0) {
        const float bpm = plugin.tempo();
        const float phase = plugin.phase();
        ASSERT_TRUE(bpm == 120.0f ||
                    (bpm >= 100.0f && bpm <= 199.0f && bpm == static_cast<int>(bpm)))
            << bpm;
        ASSERT_TRUE(phase >= 0.0f && phase < 1.0f && phase * 8.0f == static_cast<int>(phase * 8.0f))
            << phase;
        ++reads;
    }
    host.join();
    EXPECT_EQ(plugin.tempo(), 199.0f);
    EXPECT_EQ(plugin.phase(), 0.875f); // 19999 % 8 = 7, the whole part dropped
}

} // namespace
