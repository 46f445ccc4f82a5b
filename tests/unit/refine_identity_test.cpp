// Covers: fx/subject/subject_refine.cpp, fx/subject/subject_passes.cpp (the refine), linked.
// The plugin's refine (a per-cell table, then one fetch per tap) against the
// straightforward filter that reads mask and guide colour at every tap: the
// same bytes at every output pixel, on the sizes and borders where a cell
// offset or a missing margin would show.
#include "direct_refine.h"
#include "fx/gl/gl.h"
#include "fx/gl/render_target.h"
#include "fx/subject/subject.h"
#include "subject_fixture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace subjecttest;

// A well-mixed byte per (x, y, salt): noise the filter cannot smooth away.
std::uint8_t noiseByte(int x, int y, int salt) {
    auto h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
             static_cast<std::uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h >> 24);
}

// The coarse mask: hard 0/255 blocks whose edges lie on cell borders, a band
// of noise, and the outermost rows and columns unlike their neighbours, so
// that the clamped reads beyond the mask matter.
std::vector<std::uint8_t> coarseMask(int w, int h) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t value = (x / 3 + y / 2) % 2 != 0 ? 255 : 0;
            if (x % 17 > 11) {
                value = noiseByte(x, y, 1);
            }
            if (x == 0 || y == h - 1) {
                value = 255;
            } else if (x == w - 1 || y == 0) {
                value = 0;
            }
            mask[static_cast<std::size_t>(y * w + x)] = w * h == 1 ? 200 : value;
        }
    }
    return mask;
}

// The input texture, rows bottom-up and premultiplied: colour blocks with
// edges every 5 pixels (on the mask's cell borders where the output is five
// times the mask), noise, translucent patches; beyond the image (a padded
// texture) opaque magenta, which must never reach the result.
std::vector<std::uint8_t> inputPixels(int textureW, int textureH, int imageW, int imageH) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(textureW * textureH * 4));
    for (int y = 0; y < textureH; ++y) {
        for (int x = 0; x < textureW; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * textureW + x) * 4)];
            if (x >= imageW || y >= imageH) {
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
                p[3] = 255;
                continue;
            }
            const bool block = (x / 5 + y / 5) % 2 != 0;
            const std::uint8_t a = (x / 40 + y / 30) % 3 == 0 ? 128 : 255;
            const std::uint8_t colour[3] = {
                static_cast<std::uint8_t>(block ? 230 : 20),
                static_cast<std::uint8_t>(x % 23 < 8 ? noiseByte(x, y, 2) : 60),
                static_cast<std::uint8_t>(block ? 30 : 200 + y % 50)};
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(colour[c] * a / 255);
            }
            p[3] = a;
        }
    }
    return rgba;
}

struct RefineCase {
    const char* name;
    int maskW;
    int maskH;
    int frameW; // the image, which sets the output size
    int frameH;
    int textureW; // the texture holding it, larger when padded
    int textureH;
    float soft;
    int outW; // as the plugin sizes the refined mask
    int outH;
};

const RefineCase kCases[] = {
    {"landscape at the 1280 cap", 256, 144, 1920, 1080, 1920, 1080, 0.25f, 1280, 720},
    {"portrait at the 1280 cap", 256, 256, 1080, 1920, 1080, 1920, 0.0f, 720, 1280},
    {"output five times the mask: edges on cell borders", 256, 144, 1280, 720, 1280, 720, 0.0f,
     1280, 720},
    {"1 x 1 output", 256, 144, 1, 1, 1, 1, 0.25f, 1, 1},
    {"1 x 1 mask", 1, 1, 640, 360, 640, 360, 1.0f, 640, 360},
    {"1 x 1 mask and 1 x 1 output", 1, 1, 1, 1, 1, 1, 0.25f, 1, 1},
    {"one pixel wide, 1280 tall", 256, 256, 1, 1500, 1, 1500, 0.25f, 1, 1280},
    {"padded landscape input", 256, 144, 1500, 900, 2048, 1024, 0.25f, 1280, 768},
    {"padded small input, mask larger than output", 256, 144, 100, 60, 128, 64, 0.6f, 100, 60},
    {"odd mask, portrait", 7, 5, 333, 777, 333, 777, 0.6f, 333, 777},
    // Cells of 64 px: every mask edge on a border of llvmpipe's 64-pixel
    // tiles, where the rasteriser splits the draw.
    {"cells of 64 px: edges on raster tile borders", 20, 12, 1280, 768, 1280, 768, 0.0f, 1280, 768},
    {"cells of 64 px, portrait and soft", 12, 20, 768, 1280, 768, 1280, 0.6f, 768, 1280},
    // The largest target the plugin draws: the 1280 cap on both sides.
    {"largest target, 1280 x 1280 from a 4096 x 4096 input", 256, 256, 4096, 4096, 4096, 4096,
     0.25f, 1280, 1280},
    // The widest input a texture holds: one row of 1280 at the cap.
    {"16384 x 2 input, 1280 x 1 target", 256, 144, 16384, 2, 16384, 2, 0.25f, 1280, 1},
    {"1 x 1 mask at the largest target", 1, 1, 1280, 1280, 1280, 1280, 0.25f, 1280, 1280},
    {"1 x 1 mask and a 1 x 1280 target", 1, 1, 3, 5000, 3, 5000, 0.25f, 1, 1280},
};

class RefineIdentity : public SubjectTest {
protected:
    void SetUp() override {
        SubjectTest::SetUp();
        ASSERT_TRUE(direct.link());
        Access::holdSubmissions(subject); // only the injected masks arrive
    }
    void TearDown() override {
        direct.release();
        reference.release();
        SubjectTest::TearDown();
    }

    testsupport::DirectRefine direct;
    fx::RenderTarget reference;
};

TEST_F(RefineIdentity, EveryByteIsTheStraightforwardFiltersOne) {
    for (const RefineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        makeInput(c.textureW, c.textureH, inputPixels(c.textureW, c.textureH, c.frameW, c.frameH));
        fx::SubjectResult record;
        record.hasPerson = true;
        Access::publish(subject, coarseMask(c.maskW, c.maskH), c.maskW, c.maskH, record);
        const float maxU = static_cast<float>(c.frameW) / static_cast<float>(c.textureW);
        const float maxV = static_cast<float>(c.frameH) / static_cast<float>(c.textureH);
        const fx::SubjectFrame frame =
            personFrame(input.id, maxU, maxV, c.frameW, c.frameH, c.soft, clock);
        subject.process(frame);
        ASSERT_EQ(Access::coarseMask(subject).width, c.maskW);

        int w = 0;
        int h = 0;
        const std::vector<std::uint8_t> refined = readMask(subject.maskTexture(), &w, &h);
        ASSERT_EQ(w, c.outW);
        ASSERT_EQ(h, c.outH);

        ASSERT_TRUE(reference.ensure({.width = w, .height = h, .internalFormat = GL_R8}));
        direct.draw(objects, reference.fbo, w, h, Access::coarseMask(subject), frame);
        const std::vector<std::uint8_t> wanted = readMask(reference.texture.id, &w, &h);
        EXPECT_EQ(differingBytes(refined, wanted), "none");
        if (refined.size() > 1 && c.maskW * c.maskH > 1) { // one cell: one value everywhere
            const auto [low, high] = std::minmax_element(refined.begin(), refined.end());
            EXPECT_LT(*low, 64) << "the case shows no edge";
            EXPECT_GT(*high, 192) << "the case shows no edge";
        }
        input.release();
    }
}

} // namespace
