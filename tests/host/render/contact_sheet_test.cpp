// Covers: host/render/output/contact_sheet.cpp.
#include "host/render/output/contact_sheet.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// Checks which frames a contact sheet picks and how the sheet is laid out. A table of cases runs
// through evenlySpacedFrames with the exact indices wanted, and a longer pick is checked by its
// properties instead of a list. The sheet tests build flat grey frames with uniformFrame, so the
// shade of one pixel tells which thumbnail covers it, and then sample corners and gaps of the
// result.
struct SpacingCase {
    int frameCount;
    int count;
    std::vector<int> expected;
};

void PrintTo(const SpacingCase& c, std::ostream* os) {
    *os << c.count << " of " << c.frameCount << " frames";
}

class EvenlySpacedFramesTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(EvenlySpacedFramesTest, CoversFirstToLast) {
    EXPECT_EQ(evenlySpacedFrames(GetParam().frameCount, GetParam().count), GetParam().expected);
}

// With 120 frames and 4 picks the ideal step is 119 / 3 = 39.67, so 39.67 and 79.33 round to 40
// and 79. Asking for more frames than exist gives each once, a single pick is the first frame, and
// zero on either side gives an empty list.
INSTANTIATE_TEST_SUITE_P(Cases, EvenlySpacedFramesTest,
                         ::testing::Values(SpacingCase{120, 4, {0, 40, 79, 119}},
                                           SpacingCase{5, 12, {0, 1, 2, 3, 4}},
                                           SpacingCase{10, 2, {0, 9}}, SpacingCase{1, 12, {0}},
                                           SpacingCase{7, 1, {0}}, SpacingCase{0, 12, {}},
                                           SpacingCase{9, 0, {}}));

TEST(EvenlySpacedFrames, TwelveOfOneHundredTwentyAreDistinctAndInRange) {
    const std::vector<int> indices = evenlySpacedFrames(120, 12);
    ASSERT_EQ(indices.size(), 12u);
    EXPECT_EQ(indices.front(), 0);
    EXPECT_EQ(indices.back(), 119);
    for (std::size_t i = 1; i < indices.size(); ++i) {
        // Strictly rising rules out duplicates and, with the ends at 0 and 119, keeps the rest in
        // range.
        EXPECT_GT(indices[i], indices[i - 1]);
    }
}

Image uniformFrame(std::uint8_t shade) {
    Image image(100, 50);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = shade;
        image.rgba[i + 1] = shade;
        image.rgba[i + 2] = shade;
        image.rgba[i + 3] = 255;
    }
    return image;
}

TEST(BuildContactSheet, LaysThumbnailsOutInRowsWithGaps) {
    std::vector<Image> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(uniformFrame(static_cast<std::uint8_t>(100 + 30 * i)));
    }
    const Image sheet = buildContactSheet(frames, ContactSheetLayout{4, 40, 2});
    // Four columns of 40 px and two rows of 20 px (the frames' 2:1 aspect), 2 px gaps.
    ASSERT_EQ(sheet.width, 4 * 40 + 5 * 2);
    ASSERT_EQ(sheet.height, 2 * 20 + 3 * 2);

    auto shadeAt = [&](int x, int y) { return sheet.pixel(x, y)[0]; };
    for (int i = 0; i < 5; ++i) {
        // A step is one thumbnail plus one gap: 40 + 2 across, 20 + 2 down. Frame 4 wraps to
        // column 0 of row 1, at (2, 24).
        const int left = 2 + (i % 4) * 42;
        const int top = 2 + (i / 4) * 22;
        EXPECT_EQ(shadeAt(left, top), 100 + 30 * i) << "thumbnail " << i;
        EXPECT_EQ(shadeAt(left + 39, top + 19), 100 + 30 * i) << "thumbnail " << i;
    }
    const std::uint8_t ground = shadeAt(0, 0);
    EXPECT_LT(ground, 100);
    EXPECT_EQ(shadeAt(42, 10), ground);     // the gap between the first two columns
    EXPECT_EQ(shadeAt(2 + 42, 24), ground); // the empty cell after the fifth frame
    EXPECT_EQ(sheet.pixel(0, 0)[3], 255);
}

TEST(BuildContactSheet, FewerFramesThanColumnsMakeOneNarrowRow) {
    // Two frames use two of the four columns: 2 * 30 px wide, and 15 px high from the 2:1 aspect.
    const Image sheet =
        buildContactSheet({uniformFrame(1), uniformFrame(2)}, ContactSheetLayout{4, 30, 0});
    EXPECT_EQ(sheet.width, 60);
    EXPECT_EQ(sheet.height, 15);
}

TEST(BuildContactSheet, NoFramesGiveAnEmptySheet) {
    EXPECT_TRUE(buildContactSheet({}, ContactSheetLayout{}).empty());
}

} // namespace
} // namespace host
