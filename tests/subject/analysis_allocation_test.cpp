// Covers: fx/subject/person_analysis.cpp, fx/subject/face_detection.cpp (no allocation when warm).
// Once warm, the per-frame analysis must allocate nothing.

#include "allocation_counter.h"
#include "analysis_frame.h"

#include "fx/subject/face_detection.h"

#include <gtest/gtest.h>

namespace fx::test {
namespace {

// A person with a head on a body, so every step runs.
AnalysisFrame personFrame(int w, int h) {
    // The 20-pixel-wide head sits on a 60-pixel-wide body. The body ends 10 rows above the bottom,
    // so the shape fits both frame heights used below.
    AnalysisFrame frame(w, h);
    frame.fillRect(110, 20, 130, 40, 0.9f);
    frame.fillRect(90, 40, 150, h - 10, 0.7f);
    return frame;
}

TEST(AnalysisAllocation, WarmFramesAllocateNothing) {
    const AnalysisFrame square = personFrame(256, 256);
    const AnalysisFrame wide = personFrame(256, 144);
    const std::vector<FaceAnchor> anchors = makeFaceAnchors();
    std::vector<float> regressors(kFaceAnchorCount * 16, 1.0f);
    std::vector<float> scores(kFaceAnchorCount, 0.0f);
    // A single logit above zero makes decodeFace take its path for a found face.
    scores[300] = 3.0f;
    const float roi[4] = {0.35f, 0.55f, 0.3f, 0.3f};
    float nextRoi[4] = {};

    PersonAnalysis analysis;
    SubjectResult record;
    std::vector<std::uint8_t> mask;
    const auto runFrame = [&](const AnalysisFrame& frame) {
        analysis.analyse(frame.probabilities.data(), frame.input.data(), frame.width, frame.height,
                         0, record, mask);
        // decodeFace stores the face in the record, and placeFaceWindow then reads it from there,
        // so the order counts.
        decodeFace(regressors.data(), scores.data(), anchors, roi, record);
        placeFaceWindow(record, 16.0f / 9.0f, nextRoi);
    };
    // The larger frame goes first, so that the buffers reach their full size before counting
    // starts.
    runFrame(square);
    ASSERT_TRUE(record.hasPerson);

    const long before = allocationCount();
    runFrame(square);
    runFrame(wide); // smaller: the buffers' capacity suffices
    runFrame(square);
    EXPECT_EQ(allocationCount() - before, 0);
    EXPECT_TRUE(record.hasPerson);
    EXPECT_TRUE(record.hasFace);
}

} // namespace
} // namespace fx::test
