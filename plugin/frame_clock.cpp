/*
 * Gives seconds since the first call, read from a replaceable nanosecond source; the start is
 * taken once per process, so all instances share one zero.
 */
#include "plugin/frame_clock.h"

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

std::atomic<ClockSource> clockSource{steadyNanoseconds};

} // namespace

double processClockSeconds() {
    static std::once_flag startTaken;
    static std::int64_t start = 0;
    ClockSource source = clockSource.load();
    std::call_once(startTaken, [&] { start = source(); });
    return static_cast<double>(source() - start) / 1e9;
}

// Null restores the steady clock. A start already taken is kept.
void setClockSourceForTesting(ClockSource source) {
    clockSource.store(source != nullptr ? source : steadyNanoseconds);
}

} // namespace fx
