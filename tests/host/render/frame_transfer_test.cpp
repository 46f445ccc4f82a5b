// Covers: host/render/transfer/premultiplied_rows.cpp, frame_upload.cpp, frame_readback.cpp,
//   host/render/output/frame_rows.cpp.
// The frames' way into and out of GL against the straightforward way kept in
// the test host (premultiplyAlpha, flipRows, HostTexture::replace,
// HostFramebuffer::read): the same bytes for every colour and alpha, row
// tails and odd sizes, and the neutral GL state left for the plugin.
#include "host/gl_helpers.h"
#include "host/image_ops.h"
#include "host/render/transfer/frame_readback.h"
#include "host/render/transfer/frame_upload.h"
#include "host/render/transfer/premultiplied_rows.h"
#include "shared_gl_context.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

// Bytes of no pattern, the same on every run.
Image scrambled(int width, int height, std::uint32_t seed) {
    Image image(width, height);
    std::uint32_t state = seed;
    for (std::uint8_t& byte : image.rgba) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The top byte is
        // taken because the low bits of such a sequence repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// The expected texture bytes: colours multiplied by alpha, then the rows reversed, since the first
// row of a GL texture is the bottom one.
std::vector<std::uint8_t> referenceTexturePixels(const Image& straight) {
    return flipRows(premultiplyAlpha(straight).rgba, straight.width, straight.height);
}

// Every colour value under every alpha, in rows of each width up to one past
// the widest vector, so every tail length is met.
TEST(PremultipliedRowsTest, MatchesTheScalarPremultiplyForEveryColourAndAlpha) {
    // Alpha is fixed along a row while red rises, green falls and blue is x ^ alpha. Each of the
    // three takes all 256 values once per row, so every channel meets every colour under every
    // alpha.
    Image every(256, 256);
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = every.pixel(x, alpha);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(255 - x);
            p[2] = static_cast<std::uint8_t>(x ^ alpha);
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    std::vector<std::uint8_t> out(every.rgba.size());
    writePremultipliedBottomUp(every, out.data());
    EXPECT_EQ(out, referenceTexturePixels(every));

    for (int width = 1; width <= 20; ++width) {
        // Three rows make the row order visible: the outer two swap and the middle one stays.
        const Image picture = scrambled(width, 3, static_cast<std::uint32_t>(width));
        std::vector<std::uint8_t> rows(picture.rgba.size());
        writePremultipliedBottomUp(picture, rows.data());
        EXPECT_EQ(rows, referenceTexturePixels(picture)) << "width " << width;
    }
}

struct Size {
    int width;
    int height;
};

class FrameTransferTest : public ::testing::TestWithParam<Size> {
protected:
    // A fatal failure here keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override {
        std::string error;
        ASSERT_NE(testsupport::sharedGlContext(error), nullptr)
            << "no OpenGL 4.1 core context: " << error;
    }
};

// Reads the texture back into client memory. With a pixel pack buffer bound, glGetTexImage would
// take the pointer as an offset into that buffer, so the transfer state is set first. The texture
// is unbound afterwards to keep the binding neutral for later checks.
std::vector<std::uint8_t> texturePixels(const HostTexture& texture, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    useClientPixelMemory();
    glBindTexture(GL_TEXTURE_2D, texture.name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

GLint integer(GLenum name) {
    // A failed query leaves the variable untouched, so -1 keeps it from passing for the expected
    // 0.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// What the plugin is handed after the tool's own GL calls.
void expectNeutralTransferState() {
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_UNPACK_ROW_LENGTH), 0);
    EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 0);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    // Asked last, so it also catches an error raised by the queries above or left by the transfer
    // before them.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(FrameTransferTest, UploadGivesTheTextureTheStraightforwardBytes) {
    const auto [width, height] = GetParam();
    const Image straight = scrambled(width, height, 7);
    // Both textures start out as the same zero bytes, so the pixels compared at the end come from
    // the two ways of uploading.
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(width) * height * 4);
    const HostTexture reference(blank, {.width = width, .height = height});
    const HostTexture texture(blank, {.width = width, .height = height});
    reference.replace(referenceTexturePixels(straight));
    const FrameUpload upload(width, height);
    // Twice: the second frame goes through the buffer the first one used.
    upload.upload(scrambled(width, height, 8), texture);
    // The seed differs from the first upload's, so bytes left in the buffer from that frame would
    // show in the comparison.
    upload.upload(straight, texture);
    expectNeutralTransferState();
    EXPECT_EQ(texturePixels(texture, width, height), texturePixels(reference, width, height));
}

TEST_P(FrameTransferTest, ReadBackGivesTheStraightforwardRowsTopDown) {
    const auto [width, height] = GetParam();
    const HostFramebuffer target({.width = width, .height = height});
    ASSERT_TRUE(target.complete());
    FrameReadback readback(width, height);
    // A framebuffer of the host's own, bound before each read. Its name is not 0, so a read that
    // merely unbinds instead of restoring the earlier binding fails the check below.
    const HostFramebuffer hostsOwn({.width = 1, .height = 1});
    // The second seed goes through the same FrameReadback, so returning the first frame again
    // would not match.
    for (const std::uint32_t seed : {11u, 12u}) {
        const Image drawn = scrambled(width, height, seed);
        useClientPixelMemory();
        glBindTexture(GL_TEXTURE_2D, target.textureName());
        // The scrambled bytes go in as they are, without premultiplying. That is enough here,
        // because both sides of the comparison read the same target.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        drawn.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, hostsOwn.name());
        const FrameRows rows = readback.read(target);
        EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(hostsOwn.name()));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        expectNeutralTransferState();
        // Fatal, because imageOf below needs rows to read from.
        ASSERT_NE(rows.top, nullptr);
        EXPECT_TRUE(rows.overreadable);
        // The framebuffer's plain read is bottom-up, so it is flipped to match the top-down rows.
        EXPECT_EQ(imageOf(rows).rgba, flipRows(target.read(), width, height)) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameTransferTest,
                         ::testing::Values(Size{1, 1}, Size{5, 3}, Size{67, 51}, Size{640, 360}),
                         [](const ::testing::TestParamInfo<Size>& size) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique, hence the form 67x51.
                             return std::to_string(size.param.width) + "x" +
                                    std::to_string(size.param.height);
                         });

} // namespace
} // namespace host
