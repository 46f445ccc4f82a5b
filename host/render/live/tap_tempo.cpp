#include "host/render/live/tap_tempo.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// Inside the range --bpm takes (above 0, below 1000).
constexpr double kSlowest = 20.0;
constexpr double kFastest = 999.0;
constexpr double kBeatsPerBar = 4.0;

} // namespace

std::optional<double> TapTempo::tap(double seconds) {
    if (!taps_.empty() && (seconds - taps_.back() > kTapGapSeconds || seconds <= taps_.back())) {
        taps_.clear();
    }
    taps_.push_back(seconds);
    if (taps_.size() > static_cast<std::size_t>(kTapsKept)) {
        taps_.erase(taps_.begin());
    }
    if (taps_.size() < 2) {
        return std::nullopt;
    }
    const double span = taps_.back() - taps_.front();
    const double bpm = 60.0 * static_cast<double>(taps_.size() - 1) / span;
    return std::clamp(bpm, kSlowest, kFastest);
}

void LiveBeat::advanceTo(double seconds) {
    if (seconds > time_) {
        bars_ += (seconds - time_) * bpm_ / 60.0 / kBeatsPerBar;
        time_ = seconds;
    }
}

float LiveBeat::phaseAt(double seconds) {
    advanceTo(seconds);
    const auto phase = static_cast<float>(bars_ - std::floor(bars_));
    // A phase that rounds up to 1 as a float is the start of the next bar.
    return phase < 1.0f ? phase : 0.0f;
}

void LiveBeat::alignBeatAt(double seconds) {
    advanceTo(seconds);
    const double beats = bars_ * kBeatsPerBar;
    bars_ = std::round(beats) / kBeatsPerBar;
}

} // namespace host
