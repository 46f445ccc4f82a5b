// Covers: host/image_ops.cpp.
#include "host/gl_helpers.h"
#include "host/image_ops.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// Checks image scaling, alpha conversion and row flipping on tiny images whose results can be
// worked out by hand. A helper builds single-colour images for the cases where the position of a
// pixel does not matter; the others set pixels directly so that a wrong neighbour or weight
// changes the result. No OpenGL context is needed, since the functions work on pixels in memory.
Image filled(int width, int height, Rgba8 colour) {
    Image image(width, height);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::copy(colour.begin(), colour.end(), image.rgba.begin() + static_cast<long>(i));
    }
    return image;
}

TEST(ResampleBilinear, UniformImageStaysUniformAtAnySize) {
    const Image source = filled(7, 5, {10, 20, 30, 255});
    // The sizes cover an unchanged image, shrinking, enlarging and a single pixel; weights that
    // did not sum to one would shift the colour.
    for (const auto& [w, h] :
         {std::pair{7, 5}, std::pair{3, 2}, std::pair{20, 11}, std::pair{1, 1}}) {
        const Image result = resampleBilinear(source, w, h);
        ASSERT_EQ(result.width, w);
        ASSERT_EQ(result.height, h);
        EXPECT_EQ(result.rgba, filled(w, h, {10, 20, 30, 255}).rgba) << w << "x" << h;
    }
}

TEST(ResampleBilinear, UpscalingInterpolatesBetweenPixelCentres) {
    Image source(2, 1);
    source.rgba = {0, 0, 0, 255, 255, 255, 255, 255};
    const Image result = resampleBilinear(source, 4, 1);
    // Target centres map to source positions (x + 0.5) * 2 / 4 - 0.5, that is -0.25, 0.25, 0.75
    // and 1.25. The outer two clamp to the edge pixels, and the inner two give 63.75 and 191.25,
    // rounded to 64 and 191.
    const std::uint8_t expected[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(result.pixel(x, 0)[0], expected[x]) << "x=" << x;
        EXPECT_EQ(result.pixel(x, 0)[3], 255);
    }
}

TEST(ResampleBilinear, HalvingAveragesEachBlock) {
    Image source(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            source.pixel(x, y)[0] = static_cast<std::uint8_t>(x < 2 ? 100 : 200);
            // A checkerboard puts two 0s and two 100s in each 2 by 2 block, so averaging gives 50,
            // while picking a single pixel would give 0 or 100.
            source.pixel(x, y)[1] = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 0 : 100);
        }
    }
    const Image result = resampleBilinear(source, 2, 1);
    EXPECT_EQ(result.pixel(0, 0)[0], 100);
    EXPECT_EQ(result.pixel(1, 0)[0], 200);
    EXPECT_EQ(result.pixel(0, 0)[1], 50);
    EXPECT_EQ(result.pixel(1, 0)[1], 50);
}

TEST(ResampleBilinear, EmptyInputOrSizeGivesEmptyImage) {
    EXPECT_TRUE(resampleBilinear(Image{}, 4, 4).empty());
    EXPECT_TRUE(resampleBilinear(Image(2, 2), 0, 4).empty());
}

struct AlphaCase {
    Rgba8 straight;
    Rgba8 premultiplied;
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
    // The channels are widened to int because a stream would print 8-bit values as characters.
    const auto rgba = [os](const Rgba8& p) {
        *os << "(" << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]} << ", " << int{p[3]}
            << ")";
    };
    rgba(c.straight);
    *os << " -> ";
    rgba(c.premultiplied);
}

class PremultiplyTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(PremultiplyTest, ScalesColourByAlpha) {
    const Image result = premultiplyAlpha(filled(1, 1, GetParam().straight));
    const Rgba8 got{result.rgba[0], result.rgba[1], result.rgba[2], result.rgba[3]};
    EXPECT_EQ(got, GetParam().premultiplied);
}

// With alpha 128, 200 * 128 / 255 is 100.4 and becomes 100. Alpha 1 turns 255 into 1, and alpha 0
// wipes the colour whatever it was.
INSTANTIATE_TEST_SUITE_P(Cases, PremultiplyTest,
                         ::testing::Values(AlphaCase{{200, 100, 50, 255}, {200, 100, 50, 255}},
                                           AlphaCase{{200, 100, 50, 128}, {100, 50, 25, 128}},
                                           AlphaCase{{255, 255, 255, 1}, {1, 1, 1, 1}},
                                           AlphaCase{{255, 3, 0, 0}, {0, 0, 0, 0}}));

TEST(UnpremultiplyAlpha, UndoesPremultiplicationWithinRounding) {
    for (int alpha = 0; alpha <= 255; alpha += 15) {
        const Rgba8 straight{200, 17, 255, static_cast<std::uint8_t>(alpha)};
        const Image back = unpremultiplyAlpha(premultiplyAlpha(filled(1, 1, straight)));
        for (std::size_t k = 0; k < 3; ++k) {
            // Zero alpha has destroyed the colour, so black is expected back and no tolerance
            // applies.
            const int expected = alpha == 0 ? 0 : straight[k];
            // One step of 8-bit premultiplied colour spans 255 / alpha straight steps.
            const int tolerance = alpha == 0 ? 0 : 255 / alpha + 1;
            // At alpha 15 the 200 premultiplies to 11.76, is stored as 12 and returns as 204; the
            // error of 4 lies within the tolerance of 18.
            EXPECT_NEAR(back.rgba[k], expected, tolerance) << "alpha " << alpha << " channel " << k;
        }
        EXPECT_EQ(back.rgba[3], alpha);
    }
}

TEST(FlipRows, ReversesRowOrderAndIsItsOwnInverse) {
    const std::vector<std::uint8_t> pixels = {1, 1, 1, 1, 2, 2, 2, 2,  // bottom row
                                              3, 3, 3, 3, 4, 4, 4, 4,  // middle row
                                              5, 5, 5, 5, 6, 6, 6, 6}; // top row
    const std::vector<std::uint8_t> flipped = flipRows(pixels, 2, 3);
    EXPECT_EQ(flipped, (std::vector<std::uint8_t>{5, 5, 5, 5, 6, 6, 6, 6, 3, 3, 3, 3,
                                                  4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));
    // A second flip must restore the input; the three rows also show that the middle one stays in
    // place.
    EXPECT_EQ(flipRows(flipped, 2, 3), pixels);
}

} // namespace
} // namespace host
