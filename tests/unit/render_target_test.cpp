// Covers: fx/gl/render_target.cpp, fx/gl/texture.cpp.
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/render_target.h"
#include "fx/log.h"
#include "gl_fixture.h"
#include "plugin_log.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how textures and framebuffers are created, reused, refused and released on a live GL
// context, and how the global GL state is put back to neutral. Most tests work on the fixture's
// one target, which TearDown releases, and judge the result by asking GL as well as by reading the
// object's fields. The two static helpers do the asking and leave binding 0 behind, so a check on
// what a call left bound has to query GL before using them. The plugin log runs for the length of
// each test, so that a failure can be matched to the exact line it wrote.
class RenderTargetTest : public GlTest {
protected:
    PluginLog pluginLog;

    void SetUp() override {
        GlTest::SetUp();
        // Started after the base set-up, so that nothing logged there can enter the exact line
        // count a test asserts.
        pluginLog.start();
    }
    void TearDown() override {
        target.release();
        pluginLog.stop();
    }

    // Reads as RGBA bytes whatever the target's own format. Four bytes a pixel make each row a
    // multiple of 4, so the default pack alignment adds no padding: 5 x 3 gives exactly 60 bytes.
    static std::vector<std::uint8_t> readAll(const fx::RenderTarget& t) {
        std::vector<std::uint8_t> pixels(
            static_cast<std::size_t>(t.texture.width * t.texture.height * 4));
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glReadPixels(0, 0, t.texture.width, t.texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    // The filter belongs to the texture object but can only be asked through a binding, so the
    // active unit's 2D binding is overwritten and ends at 0.
    static GLint minFilter(const fx::Texture& texture) {
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return filter;
    }

    fx::RenderTarget target;
};

TEST_F(RenderTargetTest, SizesOfZeroOrBelowBecomeOneTexel) {
    ASSERT_TRUE(target.ensure({.width = 0, .height = -5, .internalFormat = GL_RGBA8}));
    EXPECT_EQ(target.texture.width, 1);
    EXPECT_EQ(target.texture.height, 1);
    const GLuint fbo = target.fbo;
    // The request has to be clamped before it is compared. Held raw against the stored 1 x 1, a 0
    // x 0 viewport would rebuild the target at each call.
    ASSERT_TRUE(target.ensure({.width = 0, .height = 0, .internalFormat = GL_RGBA8}));
    EXPECT_EQ(target.fbo, fbo) << "0 x 0 matches the existing 1 x 1 target";
}

TEST_F(RenderTargetTest, EnsureKeepsTheTargetUntilSizeOrFormatChange) {
    ASSERT_TRUE(target.ensure({.width = 8, .height = 4, .internalFormat = GL_R8}));
    const GLuint fbo = target.fbo;
    const GLuint texture = target.texture.id;
    // Only size and format decide on reuse. The differing filter and wrap flags are ignored here,
    // so asking for them on a live target of the same size changes nothing.
    ASSERT_TRUE(target.ensure(
        {.width = 8, .height = 4, .internalFormat = GL_R8, .nearest = true, .repeat = true}));
    EXPECT_EQ(target.fbo, fbo);
    EXPECT_EQ(target.texture.id, texture);
    EXPECT_EQ(minFilter(target.texture), GL_LINEAR) << "the sampling mode of its creation stays";

    // Paint it, then change the size: the old objects go, the new one is clear.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_TRUE(
        target.ensure({.width = 5, .height = 3, .internalFormat = GL_RGBA8, .nearest = true}));
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(target.texture.internalFormat, static_cast<std::uint32_t>(GL_RGBA8));
    // GL leaves storage made without pixels undefined, so creation has to clear it. White was
    // painted before the resize, which makes zeros, alpha included, a real sign of a clear.
    EXPECT_EQ(readAll(target), std::vector<std::uint8_t>(5 * 3 * 4, 0));
    EXPECT_EQ(minFilter(target.texture), GL_NEAREST);
}

TEST_F(RenderTargetTest, CreationLeavesTheCallersFramebufferBound) {
    fx::RenderTarget outer;
    ASSERT_TRUE(
        outer.create({.width = 2, .height = 2, .internalFormat = GL_RGBA8, .nearest = true}));
    // A target that has its own framebuffer binds that one and ignores the fallback passed in.
    outer.bind(0);
    ASSERT_TRUE(
        target.create({.width = 4, .height = 4, .internalFormat = GL_RGBA8, .nearest = true}));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Creating a target has to bind the new framebuffer to attach its texture. Without restoring
    // the old binding, the caller's next draw would land in the wrong target.
    EXPECT_EQ(static_cast<GLuint>(bound), outer.fbo);
    outer.release();
}

TEST_F(RenderTargetTest, AnIncompleteFramebufferIsReportedOnceAndLeavesNothing) {
    // A shared-exponent format is not colour-renderable.
    EXPECT_FALSE(
        target.create({.width = 7, .height = 3, .internalFormat = GL_RGB9_E5, .nearest = true}));
    // The texture itself can be made in this format and the failure comes only at the framebuffer
    // check, so both objects must be taken down again.
    EXPECT_EQ(target.fbo, 0u);
    EXPECT_EQ(target.texture.id, 0u);
    ASSERT_EQ(pluginLog.lines().size(), 1u);
    // The status depends on the driver; the rest of the line does not.
    EXPECT_EQ(pluginLog.lines()[0].substr(0, 17), "fbo incomplete 0x");
    // GL_RGB9_E5 is 0x8c3d, so the line names the size and format that were asked for.
    EXPECT_NE(pluginLog.lines()[0].find(" (7x3 fmt 0x8c3d)"), std::string::npos)
        << pluginLog.lines()[0];
}

// A host's viewport may be any size (1 x 173232979 came from the fuzzer):
// a side beyond the driver's limit is refused before GL sees it, since a
// float texture of that size makes Mesa's llvmpipe overrun its own stack.
TEST_F(RenderTargetTest, ASideBeyondTheDriversLimitIsRefusedUntouched) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    for (const auto& [w, h] : {std::pair{1, 173232979}, std::pair{largest + 1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_FALSE(target.create({.width = w, .height = h, .internalFormat = GL_RGBA32F}));
        EXPECT_EQ(target.fbo, 0u);
        EXPECT_EQ(target.texture.id, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Exactly the limit is still accepted, so the refusal starts at one texel more.
    EXPECT_TRUE(target.create({.width = largest, .height = 1, .internalFormat = GL_RGBA8}));
}

TEST_F(RenderTargetTest, BindFallsBackWhenEmptyAndReleaseIsRepeatable) {
    fx::RenderTarget host;
    ASSERT_TRUE(
        host.create({.width = 2, .height = 2, .internalFormat = GL_RGBA8, .nearest = true}));
    // An empty target has framebuffer 0, so bind takes the one it is given.
    target.bind(host.fbo);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), host.fbo);
    host.release();
    host.release();
    EXPECT_EQ(host.fbo, 0u);
    EXPECT_EQ(host.texture.width, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, TexturesUploadTightRowsAndRecordWhatWasMade) {
    // With GL's default unpack alignment of 4, the second row would be read from byte 4, giving 50
    // where 40 belongs, and the read would run past the array.
    const std::uint8_t rows[3 * 2] = {10, 20, 30, 40, 50, 60}; // 3 wide: not 4-aligned
    fx::Texture texture;
    ASSERT_TRUE(texture.create(
        {.width = 3, .height = 2, .internalFormat = GL_R8, .nearest = true, .pixels = rows}));
    EXPECT_EQ(texture.width, 3);
    EXPECT_EQ(texture.internalFormat, static_cast<std::uint32_t>(GL_R8));
    fx::RenderTarget reader;
    // The reader borrows the texture for its framebuffer only. Its own texture field stays empty,
    // so releasing it leaves the texture to its owner.
    glGenFramebuffers(1, &reader.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, reader.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    std::uint8_t back[3 * 2 * 4] = {};
    glReadPixels(0, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, back);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 6; ++i) {
        // Red is the first of four bytes: for i = 3, back[12] must be 40, the start of the second
        // row.
        EXPECT_EQ(back[i * 4], rows[i]) << i;
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the default unpack alignment is restored";
    texture.release();
    reader.release();

    EXPECT_FALSE(texture.create(
        {.width = 1 << 20, .height = 1 << 20, .internalFormat = GL_RGBA8, .nearest = true}))
        << "a size beyond the limit is a failure";
    EXPECT_EQ(texture.id, 0u) << "refused before GL makes anything";
    texture.release();
    EXPECT_EQ(texture.id, 0u);
    EXPECT_EQ(fx::drainGlErrors(), 0u);
}

TEST_F(RenderTargetTest, ResetLeavesTheNeutralState) {
    GLuint textures[8];
    glGenTextures(8, textures);
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBlendEquation(GL_MAX);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);

    fx::resetGlState();

    GLint value = 0;
    for (int unit = 0; unit < 8; ++unit) {
        // Texture bindings are kept per unit, so each unit must be made active before its binding
        // can be asked.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    fx::resetGlState();
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    EXPECT_EQ(value, GL_FUNC_ADD);
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    EXPECT_EQ(value, GL_ZERO);
    // Only green was writable before the reset. A mask left like that would make later clears and
    // draws lose channels.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    glDeleteTextures(8, textures);
    glDeleteBuffers(1, &buffer);
}

} // namespace
