// Covers: host/gl_context.cpp, host/gl_context_egl.cpp, host/gl_helpers.cpp.
#include "host/gl_helpers.h"
#include "shared_context.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace host {
namespace {

// Drives real OpenGL calls against a context shared between tests, then checks the host's wrappers
// through what can be read back from the driver. The context tests ask for version, profile and
// error state; the framebuffer tests clear a small target and compare its pixels; the texture test
// attaches the texture to a temporary framebuffer to see its full storage. The shared context has
// to be current for any of this, so a test that makes another context switches back before it goes
// on.
TEST(GlContext, IsOpenGl41CoreOrNewer) {
    ASSERT_GL_CONTEXT();
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Major and minor fold into one number, so 4.1 gives 41 and 4.6 gives 46, while 3.3 gives 33
    // and fails.
    EXPECT_GE(major * 10 + minor, 41) << testing::sharedContext()->versionText();
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_FALSE(testing::sharedContext()->rendererText().empty());
}

TEST(GlContext, SecondContextCanBeMadeAndDroppedWithoutTerminating) {
    ASSERT_GL_CONTEXT();
    std::string error;
    {
        // The inner scope destroys the second context before the shared one is made current again,
        // so the checks below run after a complete create and drop.
        auto second = GlContext::create(error, GlContextOptions{false});
        ASSERT_NE(second, nullptr) << error;
    }
    // The shared context must survive another context's end.
    ASSERT_TRUE(testing::sharedContext()->makeCurrent());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HostFramebuffer, ReadsBackTheClearColour) {
    ASSERT_GL_CONTEXT();
    const HostFramebuffer target({.width = 4, .height = 3});
    ASSERT_TRUE(target.complete());
    target.clear(1.0f, 0.0f, 0.2f, 1.0f);
    const std::vector<std::uint8_t> pixels = target.read();
    ASSERT_EQ(pixels.size(), 4u * 3u * 4u);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i], 255);
        EXPECT_EQ(pixels[i + 1], 0);
        // 0.2 times 255 is exactly 51, so no rounding choice of the driver can shift this value.
        EXPECT_EQ(pixels[i + 2], 51);
        EXPECT_EQ(pixels[i + 3], 255);
    }
}

TEST(HostFramebuffer, AFloatFramebufferKeepsWhatEightBitsWouldRound) {
    ASSERT_GL_CONTEXT();
    const HostFramebuffer target({.width = 2, .height = 2, .format = ColourFormat::Rgba32Float});
    ASSERT_TRUE(target.complete());
    target.clear(0.3f, 1.0f / 1024.0f, 0.0f, 0.5f);
    const std::vector<float> pixels = target.readFloats();
    ASSERT_EQ(pixels.size(), 2u * 2u * 4u);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i], 0.3f);
        // In 8 bits 1/1024 would be about 0.25 of a step and round to 0; exact equality therefore
        // proves the storage is float from clear to read.
        EXPECT_EQ(pixels[i + 1], 1.0f / 1024.0f) << "a quarter of an 8-bit step";
        EXPECT_EQ(pixels[i + 3], 0.5f);
    }
}

TEST(HostTexture, PlacesTheImageLowerLeftAndPadsTheRest) {
    ASSERT_GL_CONTEXT();
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    std::vector<std::uint8_t> image;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Red runs 0, 10, up to 50, a different value per pixel, so a swapped row or column shows
        // up in the comparison.
        image.insert(image.end(), {static_cast<std::uint8_t>(10 * i), 7, 9, 255});
    }
    const Rgba8 padding{255, 0, 255, 128};
    const HostTexture texture(image, {.width = kWidth,
                                      .height = kHeight,
                                      .hardwareWidth = 5,
                                      .hardwareHeight = 4,
                                      .padding = padding});
    const ffgl::FFGLTextureStruct record = texture.record();
    EXPECT_EQ(record.Width, 3u);
    EXPECT_EQ(record.Height, 2u);
    EXPECT_EQ(record.HardwareWidth, 5u);
    EXPECT_EQ(record.HardwareHeight, 4u);
    EXPECT_NE(record.Handle, 0u);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<std::uint8_t> pixels = readFramebufferPixels(framebuffer, 0, 0, 5, 4);
    glDeleteFramebuffers(1, &framebuffer);

    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Rows here are 5 wide but rows of the image are 3 wide: pixel (2,1) is read at byte
            // 28 and expected from image byte 20, where red is 50.
            const std::uint8_t* got = &pixels[static_cast<std::size_t>(y * 5 + x) * 4];
            const bool inside = x < kWidth && y < kHeight;
            const std::uint8_t* want =
                inside ? &image[static_cast<std::size_t>(y * kWidth + x) * 4] : padding.data();
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(got[k], want[k]) << "pixel " << x << "," << y << " channel " << k;
            }
        }
    }
}

} // namespace
} // namespace host
