/*
 * Paces read-backs along a deadline grid: due() only asks, and submitted() must follow each
 * started read-back to move the deadline on.
 */
#include "fx/subject/readback_schedule.h"

#include <algorithm>

namespace fx {

bool ReadbackSchedule::due(double now) const {
    return !started_ || now < lastSubmit_ || now >= deadline_ - kEarliness;
}

void ReadbackSchedule::submitted(double now) {
    const bool restart = !started_ || now < lastSubmit_;
    deadline_ = (restart ? now : std::max(deadline_, now)) + kInterval;
    lastSubmit_ = now;
    started_ = true;
}

} // namespace fx
