#pragma once

#include <cstdint>

namespace fx {

// Seconds since the first frame of any instance in this process (monotonic).
// The start is taken once, on the first call.
double processClockSeconds();

// Tests replace the clock's nanosecond source; null restores the steady clock.
using ClockSource = std::int64_t (*)();
void setClockSourceForTesting(ClockSource source);

} // namespace fx
