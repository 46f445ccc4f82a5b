#include "fx/subject/result_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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
    fx::smoothTowards(smoothed, target, 0.1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(smoothed.face[i], face[i]);
    }
    target.face[2] = 1.0f;
    fx::smoothTowards(smoothed, target, 1.0 / 60.0);
    EXPECT_GT(smoothed.face[2], 0.6f);
    EXPECT_LT(smoothed.face[2], 1.0f);
    EXPECT_FALSE(smoothed.hasFace) << "flags are not smoothed";

    fx::SubjectResult noFace;
    const float kept = smoothed.face[2];
    fx::smoothTowards(smoothed, noFace, 1.0);
    EXPECT_EQ(smoothed.face[2], kept) << "without a face the box stays where it was";
}

} // namespace
