/*
 * Gives each picture a start relative to the first one and a nominal duration, assuming 30 fps
 * when no rate is stated.
 */
#include "host/render/input/picture_clock.h"

#include <algorithm>

namespace host {

void PictureClock::time(std::optional<std::int64_t> stamp, SourceFrame& frame) {
    const double nominal = timing_.fps > 0.0 ? 1.0 / timing_.fps : 1.0 / 30.0;
    double start = lastStart_ + nominal;
    if (stamp) {
        const double stamped = static_cast<double>(*stamp) * timing_.timeBase;
        // A steady clock never runs backwards: a stamp of 1.9 s after 2.0 s becomes 2.0.
        start = timing_.steady && pictures_ > 0 ? std::max(stamped, lastStart_) : stamped;
    }
    if (pictures_ == 0) {
        firstStart_ = start;
    }
    frame.start = pictures_ == 0 ? 0.0 : start - firstStart_;
    frame.duration = timing_.still ? kForever : nominal;
    lastStart_ = start;
    ++pictures_;
}

} // namespace host
