#include "ffgl/frame_clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace fx {
namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only the pointer is shared; it points at code, which needs no ordering, so
// the default order is more than enough.
std::atomic<ClockSource> clockSource{steadyNanoseconds};

} // namespace

double processClockSeconds() {
    // call_once makes the first call's write of `start` visible to every later
    // caller on any thread (its completion synchronises with their return).
    static std::once_flag startTaken;
    static std::int64_t start = 0;
    ClockSource source = clockSource.load();
    std::call_once(startTaken, [&] { start = source(); });
    return static_cast<double>(source() - start) / 1e9;
}

void setClockSourceForTesting(ClockSource source) {
    clockSource.store(source != nullptr ? source : steadyNanoseconds);
}

} // namespace fx
