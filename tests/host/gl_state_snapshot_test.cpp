// Covers: host/gl_state_snapshot.cpp.
#include "host/gl_helpers.h"
#include "host/gl_state_snapshot.h"
#include "shared_context.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace host {
namespace {

// Compares snapshots of the OpenGL state with the defaults a host is expected to hand to a plugin.
// The fixture binds a fresh 8 by 8 framebuffer before a test body runs, and the expected defaults
// are built from that framebuffer's name, so both sides agree on the binding. One test captures
// straight away; the other dirties the state, captures, cleans up and captures again.
class GlStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GL_CONTEXT();
        target_ = std::make_unique<HostFramebuffer>(FramebufferDesc{.width = 8, .height = 8});
        glBindFramebuffer(GL_FRAMEBUFFER, target_->name());
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target_.reset();
    }
    std::unique_ptr<HostFramebuffer> target_;
};

TEST_F(GlStateTest, FreshContextMatchesTheHostDefaults) {
    const GlStateSnapshot expected = GlStateSnapshot::hostDefaults(target_->name());
    const GlStateSnapshot actual = GlStateSnapshot::capture();
    EXPECT_EQ(actual, expected) << "expected:\n"
                                << expected.describe() << "actual:\n"
                                << actual.describe();
}

TEST_F(GlStateTest, LeftoversShowInTheSnapshotAndItsDescription) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    // Taken before the cleanup, and checked after it, so a failing expectation cannot leave
    // blending or the colour mask changed for later tests.
    const GlStateSnapshot dirty = GlStateSnapshot::capture();

    // Unit 3 is still active here; switching to unit 0 first would clear the wrong unit's binding.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    EXPECT_EQ(dirty.activeTextureUnit, 3);
    EXPECT_EQ(dirty.textures2D[3], static_cast<std::int32_t>(texture));
    EXPECT_TRUE(dirty.blendEnabled);
    EXPECT_EQ(dirty.colorMask, (std::array<bool, 4>{true, true, true, false}));
    EXPECT_NE(dirty, GlStateSnapshot::hostDefaults(target_->name()));
    const std::string text = dirty.describe();
    EXPECT_NE(text.find("activeTextureUnit=3"), std::string::npos) << text;
    EXPECT_NE(text.find("blendSrcRgb=GL_SRC_ALPHA"), std::string::npos) << text;
    // One digit per channel in RGBA order, so 1110 means alpha writes are off.
    EXPECT_NE(text.find("colorMask=1110"), std::string::npos) << text;
    // Capturing must not itself change the active unit.
    EXPECT_EQ(GlStateSnapshot::capture(), GlStateSnapshot::hostDefaults(target_->name()));
}

} // namespace
} // namespace host
