// Covers: fx/subject/person_region.cpp, fx/subject/person_analysis.cpp,
//   fx/subject/head_estimate.cpp.
// The largest person region, its box and the person threshold.

#include "analysis_frame.h"

#include "fx/subject/head_estimate.h"
#include "fx/subject/person_region.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace fx::test {
namespace {

// Without a person the record still holds a usable box and head, while the face is cleared to
// zero. A caller has to read hasPerson to tell these defaults from a measurement.
void expectDefaultPerson(const SubjectResult& r) {
    EXPECT_FALSE(r.hasPerson);
    EXPECT_FLOAT_EQ(r.box[0], 0.3f);
    EXPECT_FLOAT_EQ(r.box[1], 0.1f);
    EXPECT_FLOAT_EQ(r.box[2], 0.7f);
    EXPECT_FLOAT_EQ(r.box[3], 0.9f);
    EXPECT_FLOAT_EQ(r.head[0], 0.5f);
    EXPECT_FLOAT_EQ(r.head[1], 0.8f);
    EXPECT_FLOAT_EQ(r.head[2], 0.06f);
    EXPECT_FALSE(r.hasFace);
    EXPECT_EQ(r.face[0], 0.0f);
    EXPECT_EQ(r.face[1], 0.0f);
    EXPECT_EQ(r.face[2], 0.0f);
    EXPECT_EQ(r.face[3], 0.0f);
    EXPECT_EQ(r.faceScore, 0.0f);
}

// Box in uv for pixel bounds (y from the top, max inclusive).
void expectBox(const SubjectResult& r, int w, int h, int minX, int minY, int maxX, int maxY) {
    EXPECT_FLOAT_EQ(r.box[0], static_cast<float>(minX) / w);
    // The y axis flips, so the lower uv edge comes from the bottom row. The + 1 moves from the
    // last included pixel to its far edge: in 256 rows, row 20 alone spans 1 - 21/256 to 1 -
    // 20/256.
    EXPECT_FLOAT_EQ(r.box[1], 1.0f - static_cast<float>(maxY + 1) / h);
    EXPECT_FLOAT_EQ(r.box[2], static_cast<float>(maxX + 1) / w);
    EXPECT_FLOAT_EQ(r.box[3], 1.0f - static_cast<float>(minY) / h);
}

TEST(PersonRegion, AllZeroOutputHasNoPersonAndDefaults) {
    AnalysisFrame frame(256, 256);
    const AnalysisOutput out = analyseFrame(frame);
    expectDefaultPerson(out.record);
    EXPECT_EQ(out.record.coverage, 0.0f);
    // No person pixels means no histogram of their own, so the person levels must equal the frame
    // levels exactly.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.record.personLuma[i], out.record.frameLuma[i]);
    }
}

TEST(PersonRegion, NoPersonClearsAnEarlierFace) {
    AnalysisFrame frame(256, 256);
    AnalysisOutput out;
    out.record.hasFace = true;
    out.record.face[2] = 0.4f;
    out.record.faceScore = 0.9f;
    out.record.hasPerson = true;
    out.record.box[0] = 0.0f;
    PersonAnalysis analysis;
    // This calls analyse directly because the helpers return a new record, and the test needs one
    // that already holds an earlier person and face.
    analysis.analyse(frame.probabilities.data(), frame.input.data(), 256, 256, 0, out.record,
                     out.mask);
    expectDefaultPerson(out.record);
}

struct ThresholdCase {
    int width;
    int height;
    int regionPixels;
    bool person;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << ", region " << c.regionPixels << " px -> "
        << (c.person ? "person" : "no person");
}

class PersonThreshold : public ::testing::TestWithParam<ThresholdCase> {};

// The limits are 65536 / 400 = 163.84 and 36864 / 400 = 92.16 pixels, so each frame size is tested
// with the whole counts just below and just above.
TEST_P(PersonThreshold, NeedsMoreThanOneFourHundredthOfTheFrame) {
    const ThresholdCase c = GetParam();
    AnalysisFrame frame(c.width, c.height);
    // One row of pixels, so the region's size is exactly regionPixels.
    frame.fillRect(10, 20, 10 + c.regionPixels, 21);
    const AnalysisOutput out = analyseFrame(frame);
    EXPECT_EQ(out.record.hasPerson, c.person);
    // Below the threshold the box holds the defaults, so there is no measured box to compare.
    if (c.person) {
        expectBox(out.record, c.width, c.height, 10, 20, 9 + c.regionPixels, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PersonThreshold,
                         ::testing::Values(ThresholdCase{256, 256, 163, false},
                                           ThresholdCase{256, 256, 164, true},
                                           ThresholdCase{256, 144, 92, false},
                                           ThresholdCase{256, 144, 93, true}));

TEST(PersonRegion, EqualRegionsTheEarlierInRasterOrderWins) {
    AnalysisFrame frame(256, 256);
    // Left block starts lower; the right block's first pixel comes first.
    frame.fillRect(0, 100, 20, 110);
    // Both blocks have 200 pixels, enough for a person. This one starts at index 20 * 256 + 200 =
    // 5320 and the left one at 25600, so a later region of equal size must not replace the best so
    // far.
    frame.fillRect(200, 20, 220, 30);
    const AnalysisOutput out = analyseFrame(frame);
    ASSERT_TRUE(out.record.hasPerson);
    expectBox(out.record, 256, 256, 200, 20, 219, 29);
}

TEST(PersonRegion, ALaterLargerRegionWins) {
    AnalysisFrame frame(256, 256);
    frame.fillRect(200, 20, 220, 30);
    // One extra row gives 220 pixels against 200, so being found first does not protect the
    // smaller region.
    frame.fillRect(0, 100, 20, 111);
    const AnalysisOutput out = analyseFrame(frame);
    ASSERT_TRUE(out.record.hasPerson);
    expectBox(out.record, 256, 256, 0, 100, 19, 110);
}

TEST(PersonRegion, CornerTouchingBlocksAreTwoRegions) {
    AnalysisFrame frame(256, 256);
    // Each block has 13 * 13 = 169 pixels and passes the person threshold alone. If the shared
    // corner joined them, the box would reach column and row 25.
    frame.fillRect(0, 0, 13, 13);
    frame.fillRect(13, 13, 26, 26);
    const AnalysisOutput out = analyseFrame(frame);
    ASSERT_TRUE(out.record.hasPerson);
    expectBox(out.record, 256, 256, 0, 0, 12, 12);
    // Coverage counts the person pixels of both blocks, not just those of the winning region: 338
    // of 65536.
    EXPECT_FLOAT_EQ(out.record.coverage, 2.0f * 169.0f / 65536.0f);
}

struct PatternCase {
    const char* name;
    std::vector<const char*> rows; // 'X' person, top row first
    int largest;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class DiagonalTouch : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DiagonalTouch, DoesNotJoinRegions) {
    const PatternCase& c = GetParam();
    // The first row sets the width, so the rows of a pattern must all have the same length.
    const int w = static_cast<int>(std::string(c.rows[0]).size());
    const int h = static_cast<int>(c.rows.size());
    AnalysisFrame frame(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            frame.at(x, y) = c.rows[static_cast<std::size_t>(y)][x] == 'X' ? 1.0f : 0.0f;
        }
    }
    // The caller owns the label and stack buffers, which lets them be reused between frames. They
    // may start empty, as here.
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> stack;
    const PersonRegion region = findLargestRegion(frame.probabilities.data(), w, h, labels, stack);
    // In UpLeft the region is the left column above the bottom row (3), the bottom row (5) and the
    // pixel at (3, 2), 9 in total. The lone pixel at (2, 1) touches that last one only at a corner
    // and would make it 10.
    EXPECT_EQ(region.size, c.largest);
}

// The lone pixel in the up cases lies after the region's first pixel in
// raster order, so only a fill that steps diagonally upwards could reach it.
INSTANTIATE_TEST_SUITE_P(
    Directions, DiagonalTouch,
    ::testing::Values(PatternCase{"DownRight", {"X.", ".X"}, 1},
                      PatternCase{"DownLeft", {".X", "X."}, 1},
                      PatternCase{"UpLeft", {"X....", "X.X..", "X..X.", "XXXXX"}, 9},
                      PatternCase{"UpRight", {"....X", "..X.X", ".X..X", "XXXXX"}, 9}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PersonRegion, CheckerboardJoinsNoDiagonals) {
    // Every person pixel touches others only at its corners, in all four directions.
    AnalysisFrame frame(256, 256);
    for (int y = 0; y < 256; ++y) {
        // Odd rows start one column later, so each row has 128 person pixels and half of the frame
        // is set.
        for (int x = (y % 2); x < 256; x += 2) {
            frame.at(x, y) = 1.0f;
        }
    }
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> stack;
    const PersonRegion region =
        findLargestRegion(frame.probabilities.data(), 256, 256, labels, stack);
    EXPECT_EQ(region.size, 1);
    // With all regions at size 1, the first in raster order wins, which is the top-left pixel.
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.minY, 0);
    const AnalysisOutput out = analyseFrame(frame);
    // Half of the frame is person, yet hasPerson stays false because it depends on the largest
    // region and not on coverage.
    EXPECT_FALSE(out.record.hasPerson);
    EXPECT_FLOAT_EQ(out.record.coverage, 0.5f);
}

TEST(PersonRegion, FillFollowsWindingShapesWithoutRecursion) {
    // A serpentine through the whole frame: one region of every other row
    // joined at alternating ends, far deeper than any recursive fill survives.
    const int w = 256;
    const int h = 256;
    AnalysisFrame frame(w, h);
    int pixels = 0;
    for (int y = 0; y < h; y += 2) {
        frame.fillRect(0, y, w, y + 1);
        pixels += w;
        if (y + 1 < h) {
            // The link to the next full row alternates between the right and left ends, so the
            // fill has to cross each row completely. That gives 128 * 256 + 128 = 32896 connected
            // pixels.
            const int x = (y / 2) % 2 == 0 ? w - 1 : 0;
            frame.at(x, y + 1) = 1.0f;
            ++pixels;
        }
    }
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> stack;
    const PersonRegion region = findLargestRegion(frame.probabilities.data(), w, h, labels, stack);
    EXPECT_EQ(region.size, pixels);
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.maxX, w - 1);
    EXPECT_EQ(region.minY, 0);
    // The last link lies in row 255, below the last full row at 254.
    EXPECT_EQ(region.maxY, h - 1);
}

TEST(PersonRegion, OnePixelRegionBoxCoversThatPixel) {
    AnalysisFrame frame(256, 144);
    frame.at(37, 90) = 1.0f;
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> stack;
    // One pixel is far below the person threshold, so analyse would report the default box. The
    // region and its box are therefore computed directly.
    const PersonRegion region =
        findLargestRegion(frame.probabilities.data(), 256, 144, labels, stack);
    ASSERT_EQ(region.size, 1);
    float box[4];
    regionBox(region, 256, 144, box);
    EXPECT_FLOAT_EQ(box[0], 37.0f / 256.0f);
    EXPECT_FLOAT_EQ(box[1], 1.0f - 91.0f / 144.0f);
    EXPECT_FLOAT_EQ(box[2], 38.0f / 256.0f);
    EXPECT_FLOAT_EQ(box[3], 1.0f - 90.0f / 144.0f);
}

TEST(PersonRegion, RegionsAtTheFrameEdgesStayInside) {
    // Neighbours past the left, right, top and bottom edges must not be read or joined.
    AnalysisFrame frame(4, 3);
    // This pixel has index 3 and (0, 1) has index 4, next to each other in memory but at opposite
    // ends of two rows. A step to the right without a column check would join them and give size
    // 3.
    frame.at(3, 0) = 1.0f; // right end of row 0; row 1 starts at index 4
    frame.at(0, 1) = 1.0f;
    frame.at(0, 2) = 1.0f;
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> stack;
    const PersonRegion region = findLargestRegion(frame.probabilities.data(), 4, 3, labels, stack);
    EXPECT_EQ(region.size, 2);
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.maxX, 0);
    EXPECT_EQ(region.minY, 1);
    EXPECT_EQ(region.maxY, 2);
}

// The person threshold includes 0.5 itself.
TEST(PersonRegion, HalfProbabilityCountsAsPersonEverywhere) {
    AnalysisFrame frame(256, 144, 0.5f);
    const AnalysisOutput out = analyseFrame(frame);
    EXPECT_TRUE(out.record.hasPerson);
    expectBox(out.record, 256, 144, 0, 0, 255, 143);
    EXPECT_EQ(out.record.coverage, 1.0f);
    ASSERT_EQ(out.mask.size(), 256u * 144u);
    for (std::uint8_t b : out.mask) {
        // 0.5 * 255 = 127.5 is rounded up to 128. The assert stops at the first wrong byte instead
        // of reporting up to 36864 of them.
        ASSERT_EQ(b, 128);
    }
}

TEST(PersonRegion, JustBelowHalfIsNoPerson) {
    // This is the largest float below 0.5. Adding 0.5 to it in float rounds to 1, so a threshold
    // done by rounding that way would count it as person.
    AnalysisFrame frame(256, 144, 0.49999997f);
    const AnalysisOutput out = analyseFrame(frame);
    EXPECT_FALSE(out.record.hasPerson);
    EXPECT_EQ(out.record.coverage, 0.0f);
}

} // namespace
} // namespace fx::test
