// Covers: fx/subject/subject_smoothing.cpp.
#include "fx/subject/subject_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A target that differs from a default result in five elements, with at least one in each of box,
// head, personLuma and frameLuma. The values it moves away from are the start values written out
// in the tests below: 0.3 and 0.7 for the box, 0.06 for the head, 0.1 and 0.9 for the levels.
fx::SubjectResult moved() {
    fx::SubjectResult r;
    r.box[0] = 0.0f;
    r.box[2] = 1.0f;
    r.head[2] = 0.2f;
    r.personLuma[0] = 0.5f;
    r.frameLuma[2] = 0.1f;
    return r;
}

TEST(ResultSmoothing, NoTimeMeansNoMovement) {
    // A negative step needs its own stop: 1 - exp(-14 * -0.5) is about -1096, which would fling
    // the box far from the target instead of leaving it alone.
    for (double dt : {0.0, -0.5}) {
        fx::SubjectResult smoothed;
        const fx::SubjectResult before = smoothed;
        fx::smoothTowards(smoothed, moved(), dt);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(smoothed.box[i], before.box[i]) << dt;
        }
        EXPECT_EQ(smoothed.head[2], before.head[2]);
        EXPECT_EQ(smoothed.personLuma[0], before.personLuma[0]);
    }
}

TEST(ResultSmoothing, GeometryFastLumaSlow) {
    const double dt = 1.0 / 60.0;
    // The factor is worked out in double and narrowed once, and the checks below compare floats
    // exactly, so a change of precision or of the order of operations can fail them although the
    // motion looks the same. For 1/60 s k is about 0.208, which takes box[0] from 0.3 to about
    // 0.238.
    const auto k = static_cast<float>(1.0 - std::exp(-14.0 * dt));
    const auto l = static_cast<float>(1.0 - std::exp(-3.0 * dt));
    fx::SubjectResult smoothed;
    const fx::SubjectResult target = moved();
    fx::smoothTowards(smoothed, target, dt);
    EXPECT_EQ(smoothed.box[0], 0.3f + (0.0f - 0.3f) * k);
    EXPECT_EQ(smoothed.box[2], 0.7f + (1.0f - 0.7f) * k);
    EXPECT_EQ(smoothed.head[2], 0.06f + (0.2f - 0.06f) * k);
    EXPECT_EQ(smoothed.personLuma[0], 0.1f + (0.5f - 0.1f) * l);
    EXPECT_EQ(smoothed.frameLuma[2], 0.9f + (0.1f - 0.9f) * l);
    EXPECT_NEAR(k, 0.208, 0.001);
    EXPECT_NEAR(l, 0.049, 0.001);
}

TEST(ResultSmoothing, TheFirstFaceJumpsLaterFacesGlide) {
    fx::SubjectResult target;
    target.hasFace = true;
    const float face[4] = {0.4f, 0.5f, 0.6f, 0.8f};
    std::copy(std::begin(face), std::end(face), target.face);
    fx::SubjectResult smoothed;
    // Gliding at the geometry rate for 0.1 s would cover about 75 % of the way (1 - exp(-1.4)), so
    // exact equality means a jump.
    fx::smoothTowards(smoothed, target, 0.1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(smoothed.face[i], face[i]);
    }
    target.face[2] = 1.0f;
    // smoothed.hasFace is still false at this call, so that flag cannot be what tells a later face
    // from the first.
    fx::smoothTowards(smoothed, target, 1.0 / 60.0);
    EXPECT_GT(smoothed.face[2], 0.6f);
    EXPECT_LT(smoothed.face[2], 1.0f);
    EXPECT_FALSE(smoothed.hasFace) << "flags are not smoothed";

    fx::SubjectResult noFace;
    const float kept = smoothed.face[2];
    // A whole second would bring the box practically onto the target's, so an unchanged value
    // means it was not pulled at all.
    fx::smoothTowards(smoothed, noFace, 1.0);
    EXPECT_EQ(smoothed.face[2], kept) << "without a face the box stays where it was";
}

// A result unlike the defaults in every field.
fx::SubjectResult found() {
    fx::SubjectResult r = moved();
    r.hasPerson = true;
    r.hasFace = true;
    const float face[4] = {0.4f, 0.5f, 0.6f, 0.8f};
    std::copy(std::begin(face), std::end(face), r.face);
    r.faceScore = 0.9f;
    r.coverage = 0.3f;
    r.maskChange = 0.05f;
    r.inputHasAlpha = true;
    return r;
}

TEST(SubjectSmoothing, TheFirstResultIsTakenWhole) {
    fx::SubjectSmoothing s;
    s.advance(1.0);
    EXPECT_FALSE(s.haveResult);
    EXPECT_EQ(s.smoothed.box[0], fx::SubjectResult{}.box[0]) << "nothing to move towards yet";

    const fx::SubjectResult r = found();
    s.take(r);
    EXPECT_TRUE(s.haveResult);
    EXPECT_TRUE(s.smoothed.hasPerson);
    EXPECT_EQ(s.smoothed.box[0], r.box[0]);
    EXPECT_EQ(s.smoothed.head[2], r.head[2]);
    EXPECT_EQ(s.smoothed.face[3], r.face[3]);
    EXPECT_EQ(s.smoothed.personLuma[0], r.personLuma[0]);
    EXPECT_EQ(s.smoothed.coverage, r.coverage);
}

TEST(SubjectSmoothing, LaterResultsSwitchFlagsAtOnceAndGeometryOverTime) {
    fx::SubjectSmoothing s;
    // A default result uses up the first take, so the next one goes the way of later results.
    s.take(fx::SubjectResult{});
    const fx::SubjectResult r = found();
    s.take(r);
    // Flags and scores follow at once...
    EXPECT_TRUE(s.smoothed.hasPerson);
    EXPECT_TRUE(s.smoothed.hasFace);
    EXPECT_TRUE(s.smoothed.inputHasAlpha);
    EXPECT_EQ(s.smoothed.faceScore, r.faceScore);
    EXPECT_EQ(s.smoothed.coverage, r.coverage);
    EXPECT_EQ(s.smoothed.maskChange, r.maskChange);
    // ...the geometry and levels only as frames pass.
    EXPECT_EQ(s.smoothed.box[0], fx::SubjectResult{}.box[0]);
    EXPECT_EQ(s.target.box[0], r.box[0]);
    s.advance(1.0 / 60.0);
    EXPECT_LT(s.smoothed.box[0], fx::SubjectResult{}.box[0]);
    EXPECT_GT(s.smoothed.box[0], r.box[0]);

    fx::SubjectResult gone;
    s.take(gone);
    EXPECT_FALSE(s.smoothed.hasPerson) << "a person leaving shows at once";
}

} // namespace
