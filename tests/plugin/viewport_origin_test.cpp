// Covers: plugin/effect_shell.cpp (the host's rectangle), plugin/fx_plugin_frame.cpp, through
//   plugMain.
// A host's viewport need not start at the corner of its framebuffer: the
// picture goes into the rectangle the host gave (in code 18 or 23, and set
// in GL when it calls code 17), exactly as a host at the origin would see it,
// and every pixel of the host's framebuffer outside that rectangle keeps
// what the host put there.
#include "host/gl_helpers.h"
#include "plugin_fixture.h"

#include <GL/glew.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using plugintest::u32;

constexpr ffgl::FFUInt32 kMixIndex = 10;
constexpr host::Rgba8 kHostFill{255, 0, 255, 255};

// Colour that changes along both axes, so a shifted or stretched picture
// cannot match by accident.
std::vector<std::uint8_t> gradient(int width, int height) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)));
            pixels.push_back(static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)));
            pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
            pixels.push_back(255);
        }
    }
    return pixels;
}

enum class Announced { InCode18, InCode23 };

struct Case {
    const char* name;
    int x;
    int y;
    int width;
    int height;
    Announced announced;
    float mix;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The first frame of a new instance, drawn by a host whose viewport is
// `viewport` inside a framebuffer of `target`'s size filled with kHostFill.
// Returns the whole framebuffer, rows bottom-up.
std::vector<std::uint8_t> firstFrame(const host::PluginModule& module,
                                     const ffgl::FFGLViewportStruct& viewport, Announced announced,
                                     float mix, const host::HostFramebuffer& target) {
    const auto width = static_cast<int>(viewport.width);
    const auto height = static_cast<int>(viewport.height);
    const ffgl::FFGLViewportStruct made =
        announced == Announced::InCode18 ? viewport : host::viewportOf(width, height);
    const ffgl::FFInstanceID instance =
        module.callPointer(ffgl::kInstantiateGL, &made).PointerValue;
    EXPECT_FALSE(host::isFailedInstance(instance));
    if (host::isFailedInstance(instance)) {
        return {};
    }
    if (announced == Announced::InCode23) {
        EXPECT_EQ(u32(module.callPointer(ffgl::kResize, &viewport, instance)), ffgl::kSuccess);
    }
    ffgl::SetParameterStruct set{kMixIndex, ffgl::mixedUInt(ffgl::floatBits(mix))};
    EXPECT_EQ(u32(module.callPointer(ffgl::kSetParameter, &set, instance)), ffgl::kSuccess);

    const host::HostTexture input(gradient(width, height), {.width = width, .height = height});
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* records[] = {&record};
    const ffgl::ProcessOpenGLStruct frame{1, records, target.name()};
    target.clear(kHostFill[0] / 255.0f, kHostFill[1] / 255.0f, kHostFill[2] / 255.0f, 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, target.name());
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), width, height);
    EXPECT_EQ(u32(module.callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(u32(module.callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return target.read();
}

class ViewportOriginTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { plugintest::glContext(); }
    void TearDown() override { host::LogCapture::take(); }
};

TEST_P(ViewportOriginTest, DrawsTheHostsRectangleAndNothingElse) {
    const Case& c = GetParam();
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    ASSERT_TRUE(module);
    ASSERT_EQ(u32(module->callValue(ffgl::kInitialiseV2, 0)), ffgl::kSuccess);

    // What a host at the origin of a framebuffer of the viewport's size gets.
    const host::HostFramebuffer exact({.width = c.width, .height = c.height});
    const std::vector<std::uint8_t> expected =
        firstFrame(*module, host::viewportOf(c.width, c.height), Announced::InCode18, c.mix, exact);

    // The same picture in a larger framebuffer, with room on every side.
    const int fullWidth = c.x + c.width + 37;
    const int fullHeight = c.y + c.height + 23;
    const host::HostFramebuffer larger({.width = fullWidth, .height = fullHeight});
    const ffgl::FFGLViewportStruct viewport{
        static_cast<ffgl::FFUInt32>(c.x), static_cast<ffgl::FFUInt32>(c.y),
        static_cast<ffgl::FFUInt32>(c.width), static_cast<ffgl::FFUInt32>(c.height)};
    const std::vector<std::uint8_t> shown =
        firstFrame(*module, viewport, c.announced, c.mix, larger);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(fullWidth) * fullHeight * 4);

    long unlikeInside = 0;
    long fillInside = 0;
    long changedOutside = 0;
    for (int y = 0; y < fullHeight; ++y) {
        for (int x = 0; x < fullWidth; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * fullWidth + x) * 4;
            const host::Rgba8 pixel{shown[at], shown[at + 1], shown[at + 2], shown[at + 3]};
            const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
            if (!inside) {
                changedOutside += pixel != kHostFill ? 1 : 0;
                continue;
            }
            const std::size_t from = (static_cast<std::size_t>(y - c.y) * c.width + (x - c.x)) * 4;
            const host::Rgba8 want{expected[from], expected[from + 1], expected[from + 2],
                                   expected[from + 3]};
            unlikeInside += pixel != want ? 1 : 0;
            fillInside += pixel == kHostFill ? 1 : 0;
        }
    }
    const long area = static_cast<long>(c.width) * c.height;
    EXPECT_EQ(unlikeInside, 0) << "of " << area << " pixels inside the viewport differ from the "
                               << "picture at the origin; " << fillInside
                               << " still hold the host's fill";
    EXPECT_EQ(changedOutside, 0) << "pixels outside the viewport were drawn over";
    EXPECT_TRUE(host::LogCapture::take().empty());
    module->callValue(ffgl::kDeinitialise, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ViewportOriginTest,
    ::testing::Values(Case{"At100x50InCode18", 100, 50, 1280, 720, Announced::InCode18, 1.0f},
                      Case{"At100x50InCode23", 100, 50, 1280, 720, Announced::InCode23, 1.0f},
                      Case{"At100x50Bypassed", 100, 50, 1280, 720, Announced::InCode18, 0.0f},
                      Case{"At100x50OddSize", 100, 50, 61, 37, Announced::InCode18, 1.0f},
                      Case{"AtTheOriginOfALargerTarget", 0, 0, 1280, 720, Announced::InCode18,
                           1.0f},
                      Case{"AtTheOriginOddSize", 0, 0, 61, 37, Announced::InCode23, 1.0f}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
