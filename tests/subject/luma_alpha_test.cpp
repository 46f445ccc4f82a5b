// Covers: fx/subject/person_analysis.cpp, fx/subject/luma_histogram.cpp.
// The network input, the luma levels and the input-alpha decision.

#include "analysis_frame.h"

#include "fx/subject/luma_histogram.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

namespace fx::test {
namespace {

// An RGBA image (rows bottom-up) of one colour.
std::vector<std::uint8_t> solidImage(int w, int h, std::uint8_t grey, std::uint8_t alpha) {
    // The fill also writes grey into the alpha bytes, so the loop below has to run after it.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(w * h * 4), grey);
    for (std::size_t i = 3; i < image.size(); i += 4) {
        image[i] = alpha;
    }
    return image;
}

// Runs the input fill and the analysis on an image with the given probability everywhere.
AnalysisOutput analyseImage(const std::vector<std::uint8_t>& image, int w, int h,
                            float probability) {
    AnalysisFrame frame(w, h, probability);
    // fillInput does two jobs here: it overwrites the frame's grey input with the image and counts
    // the transparent pixels. The analysis gets no alpha channel, so this count is all it has for
    // deciding inputHasAlpha.
    const std::int32_t transparent =
        PersonAnalysis::fillInput(image.data(), w, h, frame.input.data());
    return analyseFrame(frame, transparent);
}

// Levels are bin centres of a 64-bin histogram, so expected values have the form (bin + 0.5) / 64,
// and pure black reads 0.5 / 64 instead of 0.
void expectLevels(const float levels[3], float a, float b, float c) {
    EXPECT_FLOAT_EQ(levels[0], a);
    EXPECT_FLOAT_EQ(levels[1], b);
    EXPECT_FLOAT_EQ(levels[2], c);
}

TEST(NetworkInput, TurnsRowsTopDownAndScalesBytes) {
    // 2 x 2 image, rows bottom-up: bottom row first.
    const std::vector<std::uint8_t> image = {
        0,  51, 102, 255, 153, 204, 255, 127, // bottom row
        10, 20, 30,  128, 40,  50,  60,  0,   // top row
    };
    std::vector<float> input(12, -1.0f);
    // Of the alphas 255, 127, 128 and 0, only 127 and 0 are below 128, hence a count of 2.
    // Transparent pixels still pass their colour on to the input.
    EXPECT_EQ(PersonAnalysis::fillInput(image.data(), 2, 2, input.data()), 2);
    const float expected[12] = {10, 20, 30, 40, 50, 60, 0, 51, 102, 153, 204, 255};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(input[static_cast<std::size_t>(i)], expected[i] / 255.0f) << i;
    }
    // The float comparison above tolerates a few rounding steps; full white has to be exactly 1.
    EXPECT_EQ(input[11], 1.0f);
}

// 128 / 255 * 64 is about 32.1, so each pixel falls into bin 32. Probability 1 everywhere makes
// the person and frame histograms cover the same pixels.
TEST(LumaLevels, UniformGreyPutsEveryLevelInTheMiddleBin) {
    const AnalysisOutput out = analyseImage(solidImage(256, 256, 128, 255), 256, 256, 1.0f);
    ASSERT_TRUE(out.record.hasPerson);
    expectLevels(out.record.frameLuma, 32.5f / 64, 32.5f / 64, 32.5f / 64);
    expectLevels(out.record.personLuma, 32.5f / 64, 32.5f / 64, 32.5f / 64);
    EXPECT_FALSE(out.record.inputHasAlpha);
}

// With probability 0 there are no person pixels, so the person levels are taken from the frame.
TEST(LumaLevels, FullyTransparentImageIsBlackWithAlpha) {
    const AnalysisOutput out = analyseImage(solidImage(256, 144, 0, 0), 256, 144, 0.0f);
    expectLevels(out.record.frameLuma, 0.5f / 64, 0.5f / 64, 0.5f / 64);
    expectLevels(out.record.personLuma, 0.5f / 64, 0.5f / 64, 0.5f / 64);
    EXPECT_TRUE(out.record.inputHasAlpha);
}

TEST(LumaLevels, PersonLevelsComeFromThePersonPixelsOnly) {
    // Left half black, right half white; the person is the right half.
    AnalysisFrame frame(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 128; x < 256; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 256 + x) * 3;
            frame.input[i] = frame.input[i + 1] = frame.input[i + 2] = 1.0f;
        }
        for (int x = 0; x < 128; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 256 + x) * 3;
            frame.input[i] = frame.input[i + 1] = frame.input[i + 2] = 0.0f;
        }
    }
    frame.fillRect(128, 0, 256, 256);
    const AnalysisOutput out = analyseFrame(frame);
    // Bin 0 holds exactly half of the pixels. The first two levels are reached there, while the
    // third needs more than half and moves on to the white bin.
    expectLevels(out.record.frameLuma, 0.5f / 64, 0.5f / 64, 63.5f / 64);
    expectLevels(out.record.personLuma, 63.5f / 64, 63.5f / 64, 63.5f / 64);
    EXPECT_FLOAT_EQ(out.record.coverage, 0.5f);
}

TEST(LumaLevels, FewPersonPixelsFallBackToTheFrameLevels) {
    // 163 white person pixels in a black frame: too few for levels of their own,
    // even though they are not the region that decides hasPerson.
    AnalysisFrame frame(256, 256, 0.0f, 0.0f);
    for (int x = 0; x < 163; ++x) {
        // Even columns use row 0 and odd columns row 2, which keeps neighbours apart even at their
        // corners.
        frame.at(x, 2 * (x % 2)) = 1.0f; // no two touch: each is a region of its own
        const std::size_t i = static_cast<std::size_t>(2 * (x % 2) * 256 + x) * 3;
        frame.input[i] = frame.input[i + 1] = frame.input[i + 2] = 1.0f;
    }
    AnalysisOutput out = analyseFrame(frame);
    EXPECT_FALSE(out.record.hasPerson);
    // The white pixels are too small a share of the frame to lift even its third level, so black
    // here shows that the person histogram was not used.
    expectLevels(out.record.personLuma, 0.5f / 64, 0.5f / 64, 0.5f / 64);

    // One more person pixel: the person histogram is used although there is
    // still no person region.
    frame.at(200, 4) = 1.0f;
    // Column 200 in row 4 is clear of the earlier pixels. It raises the count from 163 to 164,
    // either side of 65536 / 400 = 163.84.
    const std::size_t i = static_cast<std::size_t>(4 * 256 + 200) * 3;
    frame.input[i] = frame.input[i + 1] = frame.input[i + 2] = 1.0f;
    // This overload starts a fresh analysis, so the first result cannot be smoothed into the
    // second.
    out = analyseFrame(frame);
    EXPECT_FALSE(out.record.hasPerson);
    expectLevels(out.record.personLuma, 63.5f / 64, 63.5f / 64, 63.5f / 64);
}

// The total is given separately from the bins, so a case can claim more pixels than its bins hold.
struct LevelCase {
    const char* name;
    std::vector<std::pair<int, int>> bins; // bin, count
    std::int32_t total;
    float q;
    float level;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LumaLevelCases : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LumaLevelCases, FirstBinReachingTheTarget) {
    const LevelCase& c = GetParam();
    // The braces zero the histogram; the cases list only the filled bins.
    LumaHistogram histogram{};
    for (const auto& [bin, count] : c.bins) {
        histogram[static_cast<std::size_t>(bin)] = count;
    }
    EXPECT_FLOAT_EQ(lumaLevel(histogram, c.total, c.q), c.level);
}

// The target is q times the total, and the running count has to reach it. For 10 * 0.5 = 5, counts
// of 2 and 2 stop at 4, so bin 9 answers; with 2 and 3 the sum is exactly 5 and bin 5 does.
// TargetAtLeastOne guards against a target of 0, which the empty bin 0 would already meet.
INSTANTIATE_TEST_SUITE_P(
    Histograms, LumaLevelCases,
    ::testing::Values(LevelCase{"TargetInLaterBin", {{0, 2}, {5, 2}, {9, 6}}, 10, 0.5f, 9.5f / 64},
                      LevelCase{
                          "TargetReachedExactly", {{0, 2}, {5, 3}, {9, 5}}, 10, 0.5f, 5.5f / 64},
                      LevelCase{"TargetAtLeastOne", {{7, 1}, {8, 1}}, 2, 0.1f, 7.5f / 64},
                      LevelCase{"LastBin", {{63, 4}}, 4, 0.9f, 63.5f / 64},
                      LevelCase{"NeverReachedIsOne", {{3, 1}}, 10, 0.9f, 1.0f}),
    [](const auto& param) { return std::string(param.param.name); });

struct AlphaCase {
    int width;
    int height;
    int transparent;
    bool hasAlpha;
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << ", " << c.transparent << " transparent -> "
        << (c.hasAlpha ? "alpha" : "no alpha");
}

class InputAlpha : public ::testing::TestWithParam<AlphaCase> {};

// The limits are 65536 / 200 = 327.68 and 36864 / 200 = 184.32, so the cases use the whole counts
// on either side.
TEST_P(InputAlpha, NeedsMoreThanOneTwoHundredthTransparent) {
    const AlphaCase c = GetParam();
    // Alpha 127 counts as transparent, 128 does not.
    std::vector<std::uint8_t> image = solidImage(c.width, c.height, 90, 128);
    for (int i = 0; i < c.transparent; ++i) {
        image[static_cast<std::size_t>(i * 4 + 3)] = 127;
    }
    // Probability 0 leaves the frame without a person, which shows that the alpha decision does
    // not depend on one.
    const AnalysisOutput out = analyseImage(image, c.width, c.height, 0.0f);
    EXPECT_EQ(out.record.inputHasAlpha, c.hasAlpha);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputAlpha,
                         ::testing::Values(AlphaCase{256, 256, 327, false},
                                           AlphaCase{256, 256, 328, true},
                                           AlphaCase{256, 144, 184, false},
                                           AlphaCase{256, 144, 185, true}));

} // namespace
} // namespace fx::test
