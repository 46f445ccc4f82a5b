#include "obs/tap_tempo.h"

namespace obsfilter {

std::optional<double> TapTempo::tap(double seconds) {
    if (!taps_.empty() && (seconds <= taps_.back() || seconds - taps_.back() > kLongestGap)) {
        taps_.clear();
    }
    taps_.push_back(seconds);
    if (taps_.size() > kTapsKept) {
        taps_.erase(taps_.begin());
    }
    if (taps_.size() < 2) {
        return std::nullopt;
    }
    // The mean interval: the first and last tap alone set it, so one late tap
    // in the middle does not count twice.
    const double interval = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
    return 60.0 / interval;
}

} // namespace obsfilter
