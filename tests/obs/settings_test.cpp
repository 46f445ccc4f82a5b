// Covers: obs/look_settings.cpp, obs/tap_tempo.cpp.
#include "obs/look_settings.h"
#include "obs/tap_tempo.h"

#include <gtest/gtest.h>

namespace obsfilter {
namespace {

TEST(TapTempo, Placeholder) {
    TapTempo tempo;
    EXPECT_FALSE(tempo.tap(1.0));
}

} // namespace
} // namespace obsfilter
