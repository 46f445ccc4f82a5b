// Covers: fx/subject/person_analysis.cpp (the mask's smoothing and bytes).
// Temporal smoothing of the mask and the mask bytes.

#include "analysis_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace fx::test {
namespace {

// Feeds hand-made probability frames to analyseFrame and checks the blended mask, the change
// measure and the bytes that come out. A PersonAnalysis passed from one call to the next carries
// the previous mask, so the order of calls in the smoothing tests is part of what they test. The
// byte tests pass a lone frame, so no earlier mask is handed in. The expected blend moves from the
// old value to the new one by 0.35 + 0.65 * |2 * next - 1|.
struct SmoothingCase {
    float previous;
    float next;
    float smoothed;
};

// Each pixel of a 6 x 1 frame is one case.
const SmoothingCase kSmoothing[] = {
    {0.0f, 1.0f, 1.0f},   // confident: taken whole
    {1.0f, 0.0f, 0.0f},   // confident the other way
    {0.0f, 0.5f, 0.175f}, // uncertain: 35 % of the way
    {1.0f, 0.5f, 0.825f}, // uncertain from above
    {0.2f, 0.6f, 0.392f}, // 0.2 + 0.4 * (0.35 + 0.65 * 0.2)
    {0.7f, 0.7f, 0.7f},   // unchanged
};

// The first frame has nothing before it, so it must be stored as it is and report no change; only
// then do the second frame's results match the table. The change is the mean of the raw
// differences, not of the smoothed steps: 3.4 / 6 here, about 0.567.
TEST(TemporalSmoothing, MovesByConfidenceOfTheNewValue) {
    const int n = static_cast<int>(std::size(kSmoothing));
    AnalysisFrame first(n, 1);
    AnalysisFrame second(n, 1);
    float changeSum = 0.0f;
    for (int i = 0; i < n; ++i) {
        first.at(i, 0) = kSmoothing[i].previous;
        second.at(i, 0) = kSmoothing[i].next;
        changeSum += std::fabs(kSmoothing[i].next - kSmoothing[i].previous);
    }
    PersonAnalysis analysis;
    EXPECT_EQ(analyseFrame(analysis, first).record.maskChange, 0.0f);
    const AnalysisOutput out = analyseFrame(analysis, second);
    EXPECT_FLOAT_EQ(out.record.maskChange, changeSum / n);
    ASSERT_EQ(analysis.previousMask().size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(analysis.previousMask()[static_cast<std::size_t>(i)], kSmoothing[i].smoothed,
                    1e-6f)
            << "previous " << kSmoothing[i].previous << " next " << kSmoothing[i].next;
    }
}

TEST(TemporalSmoothing, SmoothedMaskDecidesThePerson) {
    // 0.6 after 0.0 smooths to 0.0 + 0.6 * 0.48 = 0.288: no longer a person.
    AnalysisFrame empty(256, 256);
    // The empty frame has to come first: without a mask before it, 0.6 would be taken unsmoothed.
    AnalysisFrame person(256, 256);
    person.fillRect(50, 50, 100, 150, 0.6f);
    PersonAnalysis analysis;
    analyseFrame(analysis, empty);
    const AnalysisOutput out = analyseFrame(analysis, person);
    EXPECT_FALSE(out.record.hasPerson);
    EXPECT_EQ(out.record.coverage, 0.0f);
    // Mask rows run bottom-up, so the pixel at x 60, y 60 from the top lies in row 255 - 60 = 195.
    // The product is 73.44, which rounds to 73.
    EXPECT_EQ(out.mask[static_cast<std::size_t>((255 - 60) * 256 + 60)], 73); // 0.288 * 255
}

TEST(TemporalSmoothing, SizeChangeStartsAgainUnsmoothed) {
    PersonAnalysis analysis;
    AnalysisFrame square(256, 256, 1.0f);
    // Only the height differs from the square frame, so comparing widths alone would not notice
    // the change.
    AnalysisFrame wide(256, 144, 0.5f);
    analyseFrame(analysis, square);

    AnalysisOutput out = analyseFrame(analysis, wide);
    EXPECT_EQ(out.record.maskChange, 0.0f);
    EXPECT_EQ(analysis.previousWidth(), 256);
    EXPECT_EQ(analysis.previousHeight(), 144);
    EXPECT_EQ(analysis.previousMask(), wide.probabilities);
    // 127.5 rounded up. Blending with the earlier 1.0 would have given 0.825, a byte of 210.
    EXPECT_EQ(out.mask[0], 128);

    // Going back to a size seen before is a change as well: only the latest mask counts.
    out = analyseFrame(analysis, square);
    EXPECT_EQ(out.record.maskChange, 0.0f);
    EXPECT_EQ(analysis.previousMask(), square.probabilities);

    // Same size again: now it smooths.
    out = analyseFrame(analysis, AnalysisFrame(256, 256, 0.5f));
    EXPECT_FLOAT_EQ(out.record.maskChange, 0.5f);
    EXPECT_FLOAT_EQ(analysis.previousMask()[0], 1.0f - 0.5f * 0.35f);
}

TEST(MaskBytes, RowsBottomUp) {
    AnalysisFrame frame(2, 3);
    frame.at(0, 0) = 1.0f; // top-left
    frame.at(1, 2) = 0.2f; // bottom-right
    const AnalysisOutput out = analyseFrame(frame);
    // The top-left pixel lands in the last row, at index 2 * 2 + 0 = 4, and the bottom-right one
    // in the first row, at index 1, as 0.2 * 255 = 51.
    const std::vector<std::uint8_t> expected = {0, 51, 0, 0, 255, 0};
    EXPECT_EQ(out.mask, expected);
}

struct ByteCase {
    float value;
    std::uint8_t byte;
};

// GoogleTest finds this by argument-dependent lookup. The cast matters because a std::uint8_t
// would be streamed as a character.
void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << c.value << " -> " << static_cast<int>(c.byte);
}

class MaskByteRounding : public ::testing::TestWithParam<ByteCase> {};

TEST_P(MaskByteRounding, ClampsAndRoundsHalvesUp) {
    const ByteCase c = GetParam();
    AnalysisFrame frame(1, 1, c.value);
    EXPECT_EQ(analyseFrame(frame).mask.at(0), c.byte) << c.value;
}

// Values outside 0..1 stop at the nearest end. NaN has a case of its own because its comparisons
// are false, so std::clamp would pass it on unchanged.
INSTANTIATE_TEST_SUITE_P(Values, MaskByteRounding,
                         ::testing::Values(ByteCase{0.0f, 0}, ByteCase{1.0f, 255},
                                           ByteCase{0.5f, 128},  // 127.5
                                           ByteCase{0.25f, 64},  // 63.75
                                           ByteCase{0.75f, 191}, // 191.25
                                           ByteCase{-0.25f, 0}, ByteCase{1.75f, 255},
                                           ByteCase{std::numeric_limits<float>::quiet_NaN(), 0}));

} // namespace
} // namespace fx::test
