// Switches that make rare failures happen on demand, so that tests (and the
// fuzzers) can check the plugin keeps drawing through them and recovers.
// Nothing in the plugin sets them; untouched they cost one atomic load.
#pragma once

#include <atomic>

namespace fx::faults {

// While positive, each attempt to start the analysis thread fails (and
// counts the switch down).
extern std::atomic<int> threadStarts;
// While positive, each render-target creation fails (and counts down).
extern std::atomic<int> renderTargets;
// While set, read-back fences never report that they have signalled.
extern std::atomic<bool> fencesStuck;

// True when the switch was positive; counts it down. The switches guard no
// other data, so only the compare-exchange's atomicity matters: the relaxed
// first load is refreshed by a failed exchange.
inline bool take(std::atomic<int>& faultSwitch) {
    int left = faultSwitch.load(std::memory_order_relaxed);
    while (left > 0) {
        if (faultSwitch.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace fx::faults
