#include "host/render/beat_clock.h"

#include <cmath>

namespace host {

float barPhaseAt(std::int64_t frame, double fps, double bpm) {
    if (!(fps > 0.0)) {
        return 0.0f;
    }
    const double bars = static_cast<double>(frame) / fps * bpm / 60.0 / 4.0;
    const double phase = bars - std::floor(bars);
    // A phase that rounds up to 1 as a float is the start of the next bar.
    const auto single = static_cast<float>(phase);
    return single < 1.0f ? single : 0.0f;
}

} // namespace host
