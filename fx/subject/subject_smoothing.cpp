/*
 * Eases the record the effect reads towards the newest analysis result: take() sets the goal and
 * copies what must not lag, then advance() closes part of the remaining gap.
 */
#include "fx/subject/subject_smoothing.h"

#include <cmath>

namespace fx {

void smoothTowards(SubjectResult& smoothed, const SubjectResult& target, double dt) {
    // A negative dt would make k and l negative and push values away from the target.
    if (dt < 0.0) {
        dt = 0.0;
    }
    // Two steps of dt/2 towards one target land where a single dt does; at dt = 1/60, k is about
    // 0.21 and l about 0.05.
    const auto k = static_cast<float>(1.0 - std::exp(-14.0 * dt));
    const auto l = static_cast<float>(1.0 - std::exp(-3.0 * dt));
    for (int i = 0; i < 4; ++i) {
        smoothed.box[i] += (target.box[i] - smoothed.box[i]) * k;
    }
    if (target.hasFace) {
        // x1 is 0 until a face has been taken, so the first box is copied whole instead of growing
        // from the corner.
        if (smoothed.face[2] > 0.0f) {
            for (int i = 0; i < 4; ++i) {
                smoothed.face[i] += (target.face[i] - smoothed.face[i]) * k;
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                smoothed.face[i] = target.face[i];
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        smoothed.head[i] += (target.head[i] - smoothed.head[i]) * k;
        smoothed.personLuma[i] += (target.personLuma[i] - smoothed.personLuma[i]) * l;
        smoothed.frameLuma[i] += (target.frameLuma[i] - smoothed.frameLuma[i]) * l;
    }
}

void SubjectSmoothing::take(const SubjectResult& result) {
    smoothed.hasPerson = result.hasPerson;
    if (haveResult) {
        smoothed.hasFace = result.hasFace;
        smoothed.faceScore = result.faceScore;
        smoothed.coverage = result.coverage;
        smoothed.maskChange = result.maskChange;
        smoothed.inputHasAlpha = result.inputHasAlpha;
    } else {
        smoothed = result;
    }
    target = result;
    haveResult = true;
}

void SubjectSmoothing::advance(double dt) {
    // Until a result arrives, target holds only defaults.
    if (haveResult) {
        smoothTowards(smoothed, target, dt);
    }
}

} // namespace fx
