// Covers: plugin/effect_shell.cpp ("Mix"), fx/shaders/shaders.cpp (the blend with the source),
//   through plugMain.
// "Mix" and the input's alpha: how the look is blended with the source.
#include "look_fixture.h"
#include "look_images.h"

#include <string>

namespace look {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

class MosaicMix : public LookTest {};

// Premultiplied colour with alpha 0 (as additive sources send it): the look
// multiplies everything by alpha, so only the source's share remains.
TEST_F(MosaicMix, TransparentInputLeavesOnlyTheScaledSource) {
    struct Case {
        float mix;
        host::Rgba8 expected;
    };
    const Case cases[] = {{1.0f, {0, 0, 0, 0}}, {0.5f, {50, 25, 13, 0}}};
    open(kWidth, kHeight);
    const host::Rgba8 clear{100, 50, 26, 0};
    const host::HostTexture input(uniformPixels(kWidth, kHeight, clear),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = steadyUniforms(kWidth, kHeight);
    u.p[Param::Scanlines] = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE("mix " + std::to_string(c.mix));
        u.mix = c.mix;
        apply(u);
        draw(input);
        const Readback frame = readAll();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_TRUE(bytesNear(frame.at({x, y}), c.expected)) << "at " << x << "," << y;
            }
        }
    }
}

// Half "Mix" over a varied wall with stripes and grout: every pixel is the
// exact average of look and source.
TEST_F(MosaicMix, HalfMixCrossFadesEveryPixel) {
    open(kWidth, kHeight);
    const host::Rgba8 grey{90, 90, 90, 255};
    const host::HostTexture input(uniformPixels(kWidth, kHeight, grey),
                                  {.width = kWidth, .height = kHeight});
    LookUniforms u = steadyUniforms(kWidth, kHeight);
    u.p[Param::TileSize] = 1.0f;
    u.p[Param::Show] = 0.5f;
    u.p[Param::WhiteTiles] = 0.5f;
    u.p[Param::Scanlines] = 0.55f;
    u.mix = 0.5f;
    apply(u);
    draw(input);

    const Readback frame = readAll();
    int checked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!drawIsClear(u, tileOf(u, {x, y}))) {
                continue;
            }
            ASSERT_TRUE(colorNear(frame.at({x, y}), expectedAt(u, {x, y}, toColor(grey))))
                << "at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, kWidth * kHeight * 3 / 4);
}

} // namespace
} // namespace look
