// Covers: fx/subject/head_estimate.cpp.
// The head disc hanging from the top of the person region.

#include "analysis_frame.h"

#include "fx/subject/head_estimate.h"

#include <gtest/gtest.h>
#include <ostream>

namespace fx::test {
namespace {

struct BandCase {
    int width;
    int height;
    int boxRows;
    int bandRows;
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << ", box " << c.boxRows << " rows -> band " << c.bandRows;
}

class HeadBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(HeadBand, LandscapeFramesSearchALargerShare) {
    const BandCase c = GetParam();
    PersonRegion region;
    region.minY = 7;
    region.maxY = 7 + c.boxRows - 1;
    EXPECT_EQ(headBandRows(region, c.width, c.height), c.bandRows);
}

INSTANTIATE_TEST_SUITE_P(Frames, HeadBand,
                         ::testing::Values(BandCase{256, 256, 100, 10}, BandCase{256, 144, 100, 12},
                                           BandCase{256, 256, 1, 2}, BandCase{256, 256, 200, 18},
                                           BandCase{256, 144, 13, 3}));

// A frame with a body block and, on top of it, a narrower head block;
// all bounds in pixels from the top, max exclusive.
struct Shape {
    int width;
    int height;
    int headX0, headX1, headY0;
    int bodyX0, bodyX1, bodyY0, bodyY1;
};

struct HeadCase {
    const char* name;
    Shape shape;
    float centreX; // in pixels
    float offset;  // centre below the top of the box, in pixels
    float radius;  // in pixels
};

void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

class HeadDisc : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadDisc, CentreAndRadiusFromTheTopRows) {
    const HeadCase& c = GetParam();
    const Shape& s = c.shape;
    AnalysisFrame frame(s.width, s.height);
    frame.fillRect(s.headX0, s.headY0, s.headX1, s.bodyY0);
    frame.fillRect(s.bodyX0, s.bodyY0, s.bodyX1, s.bodyY1);
    const AnalysisOutput out = analyseFrame(frame);
    ASSERT_TRUE(out.record.hasPerson);
    const float h = static_cast<float>(s.height);
    EXPECT_FLOAT_EQ(out.record.head[0], (c.centreX + 0.5f) / static_cast<float>(s.width));
    EXPECT_FLOAT_EQ(out.record.head[1],
                    1.0f - (static_cast<float>(s.headY0) + c.offset + 0.5f) / h);
    EXPECT_FLOAT_EQ(out.record.head[2], c.radius / h);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HeadDisc,
    ::testing::Values(
        // 100 rows tall, 10-row band all in the 10-wide head: r = min(9, 5).
        HeadCase{"NarrowHead", {256, 256, 110, 120, 50, 100, 140, 60, 150}, 114.5f, 5.5f, 5.0f},
        // The same at 256 x 144: the 12-row band reaches two rows of the
        // 40-wide body, so r = min(9, 20) and the column mean shifts to
        // (100 * 114.5 + 80 * 119.5) / 180.
        HeadCase{"NarrowHeadLandscape",
                 {256, 144, 110, 120, 30, 100, 140, 40, 130},
                 (100.0f * 114.5f + 80.0f * 119.5f) / 180.0f,
                 9.9f,
                 9.0f},
        // 200 rows, wide: r = 18, and the centre stops at the 18-row band.
        HeadCase{"DeepBandLimit", {256, 256, 20, 220, 20, 20, 220, 30, 220}, 119.5f, 18.0f, 18.0f},
        // A one-pixel column: r is raised to 1.5, off = 1.65.
        HeadCase{"ThinColumn", {256, 256, 40, 41, 10, 40, 41, 11, 200}, 40.0f, 1.65f, 1.5f},
        // Head off to the left of the body: x follows the head pixels, not the box.
        HeadCase{"HeadOffCentre", {256, 256, 10, 20, 50, 10, 200, 60, 150}, 14.5f, 5.5f, 5.0f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HeadDisc, CountsOnlyTheBestRegionsPixels) {
    // A smaller region inside the head band and the box's columns must not
    // pull the centre or widen the span.
    AnalysisFrame frame(256, 256);
    frame.fillRect(110, 50, 120, 60);  // head
    frame.fillRect(100, 60, 140, 150); // body
    frame.fillRect(125, 50, 136, 58);  // apart from both
    const AnalysisOutput out = analyseFrame(frame);
    ASSERT_TRUE(out.record.hasPerson);
    EXPECT_FLOAT_EQ(out.record.head[0], 115.0f / 256.0f);
    EXPECT_FLOAT_EQ(out.record.head[2], 5.0f / 256.0f);
}

} // namespace
} // namespace fx::test
