#pragma once

#include "fx/subject/subject_result.h"

namespace fx {

// Moves the smoothed record towards the newest result: geometry quickly
// (K = 1 - e^(-14 dt)), luma levels slowly (L = 1 - e^(-3 dt)). Flags are not
// smoothed. A negative dt counts as 0.
void smoothTowards(SubjectResult& smoothed, const SubjectResult& target, double dt);

} // namespace fx
