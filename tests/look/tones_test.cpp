// Covers: effects/mosaic/mosaic_glsl.cpp (the performer's two tones), through plugMain.
// The performer's two tones: levelling over the fixed range, "Threshold" and
// "Negative", and that each pixel reads the input at its own position.
#include "look_fixture.h"
#include "look_images.h"

#include <string>

namespace look {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

constexpr host::Rgba8 kDark{16, 2, 8, 255};
constexpr host::Rgba8 kLight{238, 236, 235, 255};

class MosaicTones : public LookTest {
protected:
    // Every tile shows the performer; 40 px tiles.
    LookUniforms performerWall() const {
        LookUniforms u = steadyUniforms(kWidth, kHeight);
        u.p[Param::TileSize] = 1.0f;
        u.p[Param::Show] = 1.0f;
        return u;
    }
};

// The level is (luma - 0.05) / 0.9 and the threshold 0.15 + 0.7 * "Threshold".
// Inputs sit one 8-bit step either side of where the tone changes.
TEST_F(MosaicTones, ThresholdAndNegativePickTheTone) {
    struct Case {
        const char* name;
        host::Rgba8 input;
        float threshold;
        float negative;
        host::Rgba8 expected;
    };
    const Case cases[] = {
        // Threshold 0.45 -> 0.465: the light tone from level 0.465, grey 119.5.
        {"positive, grey 119 just below", {119, 119, 119, 255}, 0.45f, 0.0f, kDark},
        {"positive, grey 120 just above", {120, 120, 120, 255}, 0.45f, 0.0f, kLight},
        // Inverted: light while 1 - level >= 0.465, up to grey 135.5.
        {"negative, grey 135 just below", {135, 135, 135, 255}, 0.45f, 1.0f, kLight},
        {"negative, grey 136 just above", {136, 136, 136, 255}, 0.45f, 1.0f, kDark},
        // Threshold 1 -> 0.85: inverted light only up to grey 47.2.
        {"negative, top threshold, grey 47", {47, 47, 47, 255}, 1.0f, 1.0f, kLight},
        {"negative, top threshold, grey 48", {48, 48, 48, 255}, 1.0f, 1.0f, kDark},
        // Levels clamp to 0..1, and threshold 0 is still 0.15.
        {"positive, bottom threshold, black", {0, 0, 0, 255}, 0.0f, 0.0f, kDark},
        {"positive, top threshold, white", {255, 255, 255, 255}, 1.0f, 0.0f, kLight},
        {"negative, black", {0, 0, 0, 255}, 0.45f, 1.0f, kLight},
        {"negative, white", {255, 255, 255, 255}, 0.45f, 1.0f, kDark},
        // Rec. 709 luma: green alone is light, red and blue alone are dark;
        // equal weights would make all three dark.
        {"positive, pure green", {0, 255, 0, 255}, 0.5f, 0.0f, kLight},
        {"positive, pure red", {255, 0, 0, 255}, 0.5f, 0.0f, kDark},
        {"positive, pure blue", {0, 0, 255, 255}, 0.5f, 0.0f, kDark},
    };
    open(kWidth, kHeight);
    LookUniforms u = performerWall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const host::HostTexture input(uniformPixels(kWidth, kHeight, c.input),
                                      {.width = kWidth, .height = kHeight});
        u.p[Param::Threshold] = c.threshold;
        u.p[Param::Negative] = c.negative;
        apply(u);
        draw(input);
        const Readback frame = readAll();
        for (const Pixel at : {tileCentre(u, 0, 0), tileCentre(u, 3, 2), tileCentre(u, 7, 3)}) {
            EXPECT_TRUE(bytesNear(frame.at(at), c.expected));
            EXPECT_TRUE(colorNear(frame.at(at), expectedAt(u, at, toColor(c.input))));
        }
    }
}

// The look levels the straight colour: premultiplied 100 at alpha 128 is grey
// 0.78, which the default settings make dark (0.39 would have been light).
// The result is premultiplied again.
TEST_F(MosaicTones, PartlyTransparentInputIsLevelledUnpremultiplied) {
    open(kWidth, kHeight);
    const host::Rgba8 halfAlpha{100, 100, 100, 128};
    const host::HostTexture input(uniformPixels(kWidth, kHeight, halfAlpha),
                                  {.width = kWidth, .height = kHeight});
    const LookUniforms u = performerWall();
    apply(u);
    draw(input);
    const Pixel at = tileCentre(u, 2, 1);
    EXPECT_TRUE(bytesNear(pixel(at), {8, 1, 4, 128}));
    EXPECT_TRUE(colorNear(pixel(at), expectedAt(u, at, toColor(halfAlpha))));
}

// Four quadrants of different tones: a picture drawn upside down or mirrored
// would swap them.
TEST_F(MosaicTones, EachPixelTakesTheToneOfTheInputAtItsPlace) {
    open(kWidth, kHeight);
    const Quadrants quadrants{
        {0, 0, 0, 255},       // top left: light once inverted
        {255, 255, 255, 255}, // top right: dark
        {200, 200, 200, 255}, // bottom left: dark
        {64, 64, 64, 255},    // bottom right: light
    };
    const host::HostTexture input(quadrantPixels(kWidth, kHeight, quadrants),
                                  {.width = kWidth, .height = kHeight});
    const LookUniforms u = performerWall();
    apply(u);
    draw(input);

    const Readback frame = readAll();
    // Tile rows 0 and 1 lie in the upper half, row 3 in the lower half;
    // columns 0 to 3 on the left, 4 to 7 on the right.
    struct Probe {
        int column;
        int row;
        host::Rgba8 input;
        host::Rgba8 expected;
    };
    const Probe probes[] = {
        {0, 0, quadrants.topLeft, kLight},     {3, 1, quadrants.topLeft, kLight},
        {4, 0, quadrants.topRight, kDark},     {7, 1, quadrants.topRight, kDark},
        {0, 3, quadrants.bottomLeft, kDark},   {2, 3, quadrants.bottomLeft, kDark},
        {5, 3, quadrants.bottomRight, kLight}, {7, 3, quadrants.bottomRight, kLight},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE("tile " + std::to_string(p.column) + "," + std::to_string(p.row));
        const Pixel at = tileCentre(u, p.column, p.row);
        EXPECT_TRUE(bytesNear(frame.at(at), p.expected));
        EXPECT_TRUE(colorNear(frame.at(at), expectedAt(u, at, toColor(p.input))));
    }
}

} // namespace
} // namespace look
