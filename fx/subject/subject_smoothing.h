#pragma once

#include "fx/subject/subject_result.h"

#include <cstdint>

namespace fx {

// Moves the smoothed record towards the newest result: geometry quickly
// (K = 1 - e^(-14 dt)), luma levels slowly (L = 1 - e^(-3 dt)). Flags are not
// smoothed. A negative dt counts as 0.
void smoothTowards(SubjectResult& smoothed, const SubjectResult& target, double dt);

// The host-thread side of the results: the newest one taken is the goal,
// and the record the effect reads moves towards it frame by frame.
struct SubjectSmoothing {
    SubjectResult target;      // the goal of the smoothing: the newest result taken
    std::uint64_t seenSeq = 0; // the mailbox's resultSeq when a result was last taken
    SubjectResult smoothed;    // what the effect reads
    bool haveResult = false;   // a result has been taken since the last initGL

    // A new result arrives. The first is taken whole; after that the flags
    // and scores are taken at once and the geometry and levels are left for
    // advance() to approach. hasPerson always follows the result at once.
    void take(const SubjectResult& result);
    // One frame of dt seconds towards the target, once there is one.
    void advance(double dt);
};

} // namespace fx
