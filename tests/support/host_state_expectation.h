// Supports: tests/plugin/host_habits_test.cpp, tests/look/host_app_state_test.cpp,
//   tests/analysis/person_modes_test.cpp.
// What every frame that draws must leave: the state a host expects back,
// its own framebuffer bound. Both states are printed when they differ.
#pragma once

#include "host/gl_state_snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>

inline void expectHostDefaultsLeft(std::uint32_t hostFramebuffer) {
    const host::GlStateSnapshot state = host::GlStateSnapshot::capture();
    const host::GlStateSnapshot expected = host::GlStateSnapshot::hostDefaults(hostFramebuffer);
    EXPECT_EQ(state, expected) << "got:\n"
                               << state.describe() << "expected:\n"
                               << expected.describe();
}
