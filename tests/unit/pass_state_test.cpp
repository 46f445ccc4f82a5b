// Covers: fx/gl/pass_state.cpp, pixel_transfer.cpp, sampler.cpp, texture.cpp,
//   host_app_draw_state.cpp, gl_state.cpp.
// Passes, uploads and read-backs set the state they depend on, whatever the
// host left, and give the host's own state back.
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/host_app_draw_state.h"
#include "fx/gl/pass_state.h"
#include "fx/gl/pixel_transfer.h"
#include "fx/gl/render_target.h"
#include "fx/gl/sampler.h"
#include "fx/gl/texture.h"
#include "gl_fixture.h"

#include <vector>

namespace {

// Puts GL into the awkward states a host may leave, runs an upload, a transfer scope or a pass,
// and reads the state back with glGet. Two things are checked: that the work came out right in
// spite of the host's settings, and that those settings are there again afterwards. For uploads
// the texels themselves are read back through a temporary framebuffer. GL state outlives a test,
// so the tests undo what they set and the fixture resets the state after them.
GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The host's video upload state: 1080p rows, a sub-rectangle, a buffer.
struct HostUnpack {
    GLuint buffer = 0;
    HostUnpack() {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        // While a buffer is bound here, GL takes an upload's pixel pointer as an offset into it,
        // so an upload that forgot to unbind it would not read the caller's memory.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 1920);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 5);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    }
    // Goes back to GL's default values, not to what was set before the constructor ran, so two of
    // these must not be nested.
    ~HostUnpack() {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
    }
    // A copy would reset the state and delete the same buffer a second time.
    HostUnpack(const HostUnpack&) = delete;
    HostUnpack& operator=(const HostUnpack&) = delete;

    // Call it while the object lives and its buffer is bound; it compares with the constructor's
    // values.
    void expectKept() const {
        EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(buffer));
        EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 1920);
        EXPECT_EQ(integer(GL_UNPACK_SKIP_ROWS), 3);
        EXPECT_EQ(integer(GL_UNPACK_SKIP_PIXELS), 5);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 8);
    }
};

// A texture's red channel, rows bottom-up, read in a clean pack state.
std::vector<std::uint8_t> redOf(GLuint texture, int w, int h) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Read as RGBA, a row is a multiple of 4 bytes, so the default pack alignment of 4 adds no
    // padding whatever the width.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Leaves the read binding at 0 instead of restoring the earlier one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    std::vector<std::uint8_t> red;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        red.push_back(rgba[i]);
    }
    return red;
}

class PassStateTest : public GlTest {
protected:
    // Runs even when an ASSERT ends a test early, before its own clean-up lines.
    void TearDown() override { fx::resetGlState(); }
};

// Byte swapping and bit order change nothing for bytes, everything for
// wider components: a half-float upload must come out as written.
TEST_F(PassStateTest, WideComponentsAreUploadedInTheirByteOrderWhateverTheHostSet) {
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    // Swapped by mistake, 0x3C00 would arrive as 0x003C, a value close to zero, so the check on
    // 1.0 below would fail plainly.
    const std::uint16_t halves[2] = {0x3C00, 0x3800}; // 1.0 and 0.5
    fx::Texture texture;
    ASSERT_TRUE(texture.create(
        {.width = 2, .height = 1, .internalFormat = GL_R16F, .nearest = true, .pixels = halves}));
    EXPECT_EQ(integer(GL_UNPACK_SWAP_BYTES), GL_TRUE) << "the host's value given back";
    EXPECT_EQ(integer(GL_UNPACK_LSB_FIRST), GL_TRUE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    float values[2] = {};
    // Read as floats, so GL converts the halves and the comparison does not depend on their bit
    // layout.
    glReadPixels(0, 0, 2, 1, GL_RED, GL_FLOAT, values);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    texture.release();
}

TEST_F(PassStateTest, TexturesAreMadeFromTightRowsWhateverTheHostsUnpackState) {
    const HostUnpack hostAppState;
    // Three pixels a row: tight rows of an odd width.
    const std::vector<std::uint8_t> texels = {10, 20, 30, 40, 50, 60};
    fx::Texture texture;
    // With an alignment of 4 the second row would be read from index 4 and start at 50; tight rows
    // start it at index 3, with 40.
    ASSERT_TRUE(texture.create({.width = 3,
                                .height = 2,
                                .internalFormat = GL_R8,
                                .nearest = true,
                                .pixels = texels.data()}));
    hostAppState.expectKept();
    fx::RenderTarget target;
    // A null pointer means "no pixels" only while no unpack buffer is bound; otherwise it is
    // offset 0 in the host's 16 byte buffer.
    ASSERT_TRUE(target.create({.width = 3, .height = 2, .internalFormat = GL_R8, .nearest = true}))
        << "storage without pixels, although a host buffer is bound";
    hostAppState.expectKept();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    EXPECT_EQ(redOf(texture.id, 3, 2), texels);
    EXPECT_EQ(redOf(target.texture.id, 3, 2), std::vector<std::uint8_t>(6, 0)) << "cleared";
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostAppState.buffer);
    texture.release();
    target.release();
}

TEST_F(PassStateTest, ATransferScopeSetsTightRowsAndItsBufferThenGivesTheHostsBack) {
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    // One row per direction, so the same checks cover uploads and read-backs, each with its own GL
    // names.
    const struct {
        fx::PixelTransferScope::Direction direction;
        GLenum rowLength, skipRows, alignment, target, binding;
    } cases[] = {
        {fx::PixelTransferScope::Direction::Unpack, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
         GL_UNPACK_ALIGNMENT, GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING},
        {fx::PixelTransferScope::Direction::Pack, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
         GL_PACK_ALIGNMENT, GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING},
    };
    for (const auto& c : cases) {
        glPixelStorei(c.rowLength, 1920);
        glPixelStorei(c.skipRows, 3);
        glPixelStorei(c.alignment, 8);
        // The first buffer plays the host's and the second is the scope's own, so the binding
        // shows whose state is in force.
        glBindBuffer(c.target, buffers[0]);
        {
            // The inner block ends the scope's life before the checks that follow, since its
            // destructor is what gives the state back.
            const fx::PixelTransferScope scope(c.direction, buffers[1]);
            EXPECT_EQ(integer(c.rowLength), 0);
            EXPECT_EQ(integer(c.skipRows), 0);
            EXPECT_EQ(integer(c.alignment), 1);
            EXPECT_EQ(integer(c.binding), static_cast<GLint>(buffers[1]));
        }
        EXPECT_EQ(integer(c.rowLength), 1920);
        EXPECT_EQ(integer(c.skipRows), 3);
        EXPECT_EQ(integer(c.alignment), 8);
        EXPECT_EQ(integer(c.binding), static_cast<GLint>(buffers[0]));
        // Back to GL's defaults, so that these values do not reach the next case or a later test.
        glPixelStorei(c.rowLength, 0);
        glPixelStorei(c.skipRows, 0);
        glPixelStorei(c.alignment, 4);
        glBindBuffer(c.target, 0);
    }
    glDeleteBuffers(2, buffers);
}

TEST_F(PassStateTest, APassSetsEveryStateItDrawsWithAndTheHostGetsItsOwnBack) {
    GLuint hostSampler = 0;
    glGenSamplers(1, &hostSampler);
    // Settings that would spoil or suppress a full-screen draw are all turned on, so a state the
    // pass forgets shows up as still enabled.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_COLOR_LOGIC_OP);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindSampler(0, hostSampler);
    glBindSampler(1, hostSampler);
    // Captured after the host's state is set and before the pass changes it; restore() below works
    // from this copy.
    const fx::HostAppDrawState host = fx::HostAppDrawState::capture(0);

    fx::Sampler sampler;
    ASSERT_TRUE(sampler.create());
    fx::Texture texture;
    const std::uint8_t white = 255;
    ASSERT_TRUE(
        texture.create({.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &white}));
    // Nothing is drawn: framebuffer 0 and program 0 are enough to look at the state. The second
    // texture is 0 on purpose, to see what happens to a unit without one while the host has a
    // sampler bound there.
    fx::beginPass({.framebuffer = 0,
                   .width = 4,
                   .height = 3,
                   .program = 0,
                   .sampler = sampler.id,
                   .textures = {texture.id, 0}});
    for (const GLenum off :
         {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB,
          GL_SCISSOR_TEST, GL_BLEND, GL_RASTERIZER_DISCARD}) {
        EXPECT_FALSE(glIsEnabled(off)) << "0x" << std::hex << off;
    }
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_EQ(integer(GL_POLYGON_MODE), GL_FILL);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 4);
    EXPECT_EQ(viewport[3], 3);
    // Checked first because the texture and sampler queries below answer for the active unit only.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.id));
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), static_cast<GLint>(sampler.id)) << "unit 0";
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), 0) << "a unit without a texture keeps no sampler";

    fx::endPass();
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(integer(GL_SAMPLER_BINDING), 0);

    host.restore();
    // A second capture reads the samplers of both units at once, without switching the active unit
    // by hand.
    const fx::HostAppDrawState after = fx::HostAppDrawState::capture(0);
    EXPECT_TRUE(after.enabled(GL_DEPTH_TEST) && after.enabled(GL_STENCIL_TEST) &&
                after.enabled(GL_CULL_FACE) && after.enabled(GL_COLOR_LOGIC_OP) &&
                after.enabled(GL_FRAMEBUFFER_SRGB) && !after.enabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(after.polygonMode, GL_LINE);
    EXPECT_EQ(after.samplers[0], static_cast<GLint>(hostSampler));
    EXPECT_EQ(after.samplers[1], static_cast<GLint>(hostSampler));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (const GLenum off :
         {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB}) {
        glDisable(off);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Unbound from both units before the sampler object is deleted.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glDeleteSamplers(1, &hostSampler);
    sampler.release();
    texture.release();
}

} // namespace
