/*
 * Splits each incoming result into fields copied at once and fields that later advance() calls
 * approach through smoothTowards.
 */
#include "fx/subject/subject_smoothing.h"

#include "fx/subject/result_smoothing.h"

namespace fx {

void SubjectSmoothing::take(const SubjectResult& result) {
    smoothed.hasPerson = result.hasPerson;
    if (haveResult) {
        smoothed.hasFace = result.hasFace;
        smoothed.faceScore = result.faceScore;
        smoothed.coverage = result.coverage;
        smoothed.maskChange = result.maskChange;
        smoothed.inputHasAlpha = result.inputHasAlpha;
    } else {
        // The first result has nothing to move from, so box, head and luma start at their goal.
        smoothed = result;
    }
    target = result;
    haveResult = true;
}

void SubjectSmoothing::advance(double dt) {
    if (haveResult) {
        smoothTowards(smoothed, target, dt);
    }
}

} // namespace fx
