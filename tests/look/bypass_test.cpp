// Covers: plugin/effect_shell.cpp (the bypass copy, the input's own rectangle), through plugMain.
// The bypass copy at "Mix" 0.002 and below, and padded input textures whose
// image fills only part of the texture.
#include "look_fixture.h"
#include "look_images.h"

#include <cstdint>
#include <string>

namespace look {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr host::Rgba8 kMagentaPadding{255, 0, 255, 255};

// Counts differing bytes and reports the first differing pixel.
::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected, int width) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.size() << " vs " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            const std::size_t pixelIndex = i / 4;
            return ::testing::AssertionFailure()
                   << "first difference at pixel " << pixelIndex % static_cast<std::size_t>(width)
                   << "," << pixelIndex / static_cast<std::size_t>(width) << " channel " << i % 4
                   << ": " << int{actual[i]} << " instead of " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

class MosaicBypass : public LookTest {
protected:
    // A wall whose look differs from any input: every tile shows the performer.
    LookUniforms performerWall(float mix) const {
        LookUniforms u = steadyUniforms(kWidth, kHeight);
        u.p[Param::TileSize] = 1.0f;
        u.p[Param::Show] = 1.0f;
        u.mix = mix;
        return u;
    }
};

TEST_F(MosaicBypass, MixAtOrBelowTheThresholdCopiesTheInputExactly) {
    open(kWidth, kHeight);
    const std::vector<std::uint8_t> image = patternPixels(kWidth, kHeight);
    const host::HostTexture input(image, {.width = kWidth, .height = kHeight});
    for (const float mix : {0.002f, 0.001f, 0.0f}) {
        SCOPED_TRACE("mix " + std::to_string(mix));
        framebuffer().clear(0.0f, 0.0f, 0.0f, 0.0f);
        apply(performerWall(mix));
        draw(input);
        EXPECT_TRUE(sameBytes(framebuffer().read(), image, kWidth));
    }
}

// Just above the threshold the look is drawn, if only 0.21 % of it: white
// under the dark tone comes out as 254 instead of 255.
TEST_F(MosaicBypass, MixJustAboveTheThresholdDrawsTheLook) {
    open(kWidth, kHeight);
    const host::Rgba8 white{255, 255, 255, 255};
    const host::HostTexture input(uniformPixels(kWidth, kHeight, white),
                                  {.width = kWidth, .height = kHeight});
    const LookUniforms u = performerWall(0.0021f);
    apply(u);
    draw(input);
    const Pixel at = tileCentre(u, 1, 1);
    EXPECT_TRUE(bytesNear(pixel(at), {254, 254, 254, 255}, 0));
    EXPECT_TRUE(colorNear(pixel(at), expectedAt(u, at, toColor(white)), 0));
}

TEST_F(MosaicBypass, PaddedInputIsCopiedWithoutItsPadding) {
    open(kWidth, kHeight);
    const std::vector<std::uint8_t> image = patternPixels(kWidth, kHeight);
    const host::HostTexture input(image, {.width = kWidth,
                                          .height = kHeight,
                                          .hardwareWidth = 100,
                                          .hardwareHeight = 70,
                                          .padding = kMagentaPadding});
    apply(performerWall(0.002f));
    draw(input);
    EXPECT_TRUE(sameBytes(framebuffer().read(), image, kWidth));
}

// With half "Mix" the source shows through directly, so sampling the
// padding anywhere (most likely along the top and right edges) would show.
TEST_F(MosaicBypass, PaddedInputFeedsTheLookOnlyFromItsImage) {
    open(kWidth, kHeight);
    const Quadrants quadrants{
        {0, 0, 0, 255}, {255, 255, 255, 255}, {200, 200, 200, 255}, {64, 64, 64, 255}};
    const host::HostTexture input(quadrantPixels(kWidth, kHeight, quadrants),
                                  {.width = kWidth,
                                   .height = kHeight,
                                   .hardwareWidth = 100,
                                   .hardwareHeight = 70,
                                   .padding = kMagentaPadding});
    const LookUniforms u = performerWall(0.5f);
    apply(u);
    draw(input);

    const Readback frame = readAll();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool top = y >= kHeight / 2;
            const bool left = x < kWidth / 2;
            const host::Rgba8 source = top ? (left ? quadrants.topLeft : quadrants.topRight)
                                           : (left ? quadrants.bottomLeft : quadrants.bottomRight);
            ASSERT_TRUE(colorNear(frame.at({x, y}), expectedAt(u, {x, y}, toColor(source))))
                << "at " << x << "," << y;
        }
    }
}

} // namespace
} // namespace look
