// Covers: plugin/fx_plugin_frame.cpp (the size a host shows), through plugMain.
// The output size a host shows: code 23, or, for hosts that never send it,
// a new framebuffer with the viewport and the input at the new size. Every
// pixel of the host's target must be drawn; a viewport some other layer left
// behind must not shrink the picture.
#include "host/gl_helpers.h"
#include "plugin_fixture.h"

#include <GL/glew.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using plugintest::u32;

constexpr host::Rgba8 kInputColour{40, 200, 120, 255};
constexpr host::Rgba8 kCornerColour{230, 180, 20, 255};

// One colour, with another in the top-right sixteenth, so a picture drawn at
// the wrong size shows the wrong colour in the target's top-right corner.
std::vector<std::uint8_t> picture(int width, int height) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool corner = 4 * x >= 3 * width && 4 * y >= 3 * height;
            const host::Rgba8& colour = corner ? kCornerColour : kInputColour;
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        }
    }
    return pixels;
}

// How many pixels of the target still hold the host's clear colour, magenta.
int untouched(const host::HostFramebuffer& target) {
    const std::vector<std::uint8_t> pixels = target.read();
    int count = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255) {
            ++count;
        }
    }
    return count;
}

struct Size {
    int width;
    int height;
};

struct Case {
    const char* name;
    Size made;     // code 18
    Size resized;  // code 23, or {0, 0} for none
    Size target;   // the host's framebuffer
    Size input;    // the input's declared size
    Size viewport; // what the host leaves set
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class OutputSizeTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { plugintest::glContext(); }
    void TearDown() override { host::LogCapture::take(); }
};

TEST_P(OutputSizeTest, EveryPixelOfTheHostsTargetIsDrawn) {
    const Case& c = GetParam();
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    ASSERT_TRUE(module);
    const ffgl::FFInstanceID instance =
        plugintest::instantiate(*module, c.made.width, c.made.height);
    ASSERT_NE(instance, nullptr);
    // A few frames at the size it was made with, as a host plays before it resizes.
    {
        host::HostTexture input(picture(c.made.width, c.made.height),
                                {.width = c.made.width, .height = c.made.height});
        host::HostFramebuffer target({.width = c.made.width, .height = c.made.height});
        ffgl::FFGLTextureStruct record = input.record();
        ffgl::FFGLTextureStruct* records[] = {&record};
        ffgl::ProcessOpenGLStruct frame{1, records, target.name()};
        for (int i = 0; i < 3; ++i) {
            glViewport(0, 0, c.made.width, c.made.height);
            ASSERT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)),
                      ffgl::kSuccess);
        }
    }
    if (c.resized.width > 0) {
        const ffgl::FFGLViewportStruct viewport =
            host::viewportOf(c.resized.width, c.resized.height);
        ASSERT_EQ(u32(module->callPointer(ffgl::kResize, &viewport, instance)), ffgl::kSuccess);
    }
    host::HostTexture input(picture(c.input.width, c.input.height),
                            {.width = c.input.width, .height = c.input.height});
    host::HostFramebuffer target({.width = c.target.width, .height = c.target.height});
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* records[] = {&record};
    ffgl::ProcessOpenGLStruct frame{1, records, target.name()};
    // "Mix" 0 copies the input, then 1 draws the whole look.
    for (float mix : {0.0f, 1.0f}) {
        ffgl::SetParameterStruct set{10, ffgl::mixedUInt(ffgl::floatBits(mix))};
        ASSERT_EQ(u32(module->callPointer(ffgl::kSetParameter, &set, instance)), ffgl::kSuccess);
        target.clear(1.0f, 0.0f, 1.0f, 1.0f);
        glViewport(0, 0, c.viewport.width, c.viewport.height);
        ASSERT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);
        EXPECT_EQ(untouched(target), 0) << "Mix " << mix << ": pixels left at the clear colour";
        if (mix == 0.0f) {
            const std::vector<std::uint8_t> pixels = target.read();
            const host::Rgba8 corner{pixels[pixels.size() - 4], pixels[pixels.size() - 3],
                                     pixels[pixels.size() - 2], pixels[pixels.size() - 1]};
            const host::Rgba8 origin{pixels[0], pixels[1], pixels[2], pixels[3]};
            EXPECT_EQ(origin, kInputColour) << "the bottom-left pixel";
            EXPECT_EQ(corner, kCornerColour) << "the top-right pixel";
        }
    }
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
    EXPECT_TRUE(host::LogCapture::take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, OutputSizeTest,
    ::testing::Values(
        // New framebuffer, viewport and input at the new size; no code 23.
        Case{"ResizedWithoutCode23", {48, 27}, {0, 0}, {96, 54}, {96, 54}, {96, 54}},
        Case{"ResizedWithCode23", {48, 27}, {96, 54}, {96, 54}, {96, 54}, {96, 54}},
        // Smaller again, without code 23.
        Case{"ShrunkWithoutCode23", {96, 54}, {0, 0}, {48, 27}, {48, 27}, {48, 27}},
        // A viewport another layer left is not this instance's size.
        Case{"ViewportLeftByAnotherLayer", {96, 54}, {0, 0}, {96, 54}, {96, 54}, {48, 27}},
        // The input is smaller than the output: the viewport alone is no resize.
        Case{"InputSmallerThanTheOutput", {96, 54}, {0, 0}, {96, 54}, {48, 27}, {96, 54}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
