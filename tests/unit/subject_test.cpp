// The analysis stage on a real context with the real worker and networks.
#include "fx/gl/gl.h"
#include "fx/gl/render_target.h"
#include "fx/log.h"
#include "fx/subject/subject.h"
#include "gl_fixture.h"
#include "host/image_io.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kAuto = 0;
constexpr std::int32_t kAIPerson = 1;
constexpr std::int32_t kInputAlpha = 2;
constexpr std::int32_t kWholeFrame = 3;

class SubjectTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        fx::FlushLog();
        ASSERT_TRUE(subject.initGL());
        ASSERT_TRUE(host.create(16, 16, GL_RGBA8, false, false));
    }
    void TearDown() override {
        subject.releaseGL();
        input.release();
        host.release();
    }

    // An input texture from RGBA bytes with rows bottom-up.
    void makeInput(int w, int h, const std::vector<std::uint8_t>& rgba) {
        ASSERT_TRUE(input.create(w, h, GL_RGBA8, true, false, rgba.data(), 0, 0));
    }

    void frame(std::int32_t width, std::int32_t height, std::int32_t mode, double now,
               double dt = 1.0 / 60.0) {
        subject.process(input.id, 1.0f, 1.0f, width, height, mode, 0.25f, false, now, dt, host.fbo);
    }

    // The mask texture's red channel, rows bottom-up.
    static std::vector<std::uint8_t> readMask(std::uint32_t texture, int* w, int* h) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(*w * *h * 4));
        glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        std::vector<std::uint8_t> red;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            red.push_back(rgba[i]);
        }
        return red;
    }

    // Drives frames at 60 per second of a fake clock, letting real time pass
    // for the worker, until `done` or a generous limit.
    template <typename Done>
    bool pumpUntil(std::int32_t width, std::int32_t height, std::int32_t mode, Done done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            clock += 1.0 / 60.0;
            frame(width, height, mode, clock);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    fx::Subject subject;
    fx::Texture input;
    fx::RenderTarget host;
    double clock = 100.0;
};

std::vector<std::uint8_t> alphaRamp(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            const auto a = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[0] = p[1] = p[2] = a; // premultiplied grey
            p[3] = a;
        }
    }
    return rgba;
}

TEST_F(SubjectTest, BeforeAnyResultEachModeHasItsMask) {
    makeInput(8, 8, alphaRamp(8, 8));
    for (std::int32_t mode : {kAIPerson, kAuto}) {
        frame(8, 8, mode, clock);
        int w = 0;
        int h = 0;
        const std::vector<std::uint8_t> mask = readMask(subject.maskTexture(), &w, &h);
        EXPECT_EQ(mask, std::vector<std::uint8_t>(64, 0)) << "mode " << mode << ": no person yet";
    }
    frame(8, 8, kInputAlpha, clock);
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> alpha = readMask(subject.maskTexture(), &w, &h);
    ASSERT_EQ(w, 8);
    for (int x = 0; x < 8; ++x) {
        EXPECT_NEAR(alpha[static_cast<std::size_t>(x)], x * 255 / 7, 1) << x;
    }
    frame(8, 8, kWholeFrame, clock);
    readMask(subject.maskTexture(), &w, &h);
    EXPECT_EQ(w, 1) << "the 1 x 1 white texture";
    EXPECT_FALSE(subject.smoothedResult().hasPerson);
}

TEST_F(SubjectTest, AnalysisAndMaskSizesFollowTheFrame) {
    makeInput(4, 4, alphaRamp(4, 4));
    const struct {
        std::int32_t width, height;
        std::int32_t analysisHeight;
        int maskW, maskH;
    } cases[] = {
        {1920, 1080, 144, 1280, 720}, {1280, 1024, 256, 1280, 1024}, {1080, 1920, 256, 720, 1280},
        {640, 480, 144, 640, 480},    {640, 360, 144, 640, 360},     {1, 1, 256, 1, 1},
    };
    for (const auto& c : cases) {
        frame(c.width, c.height, kInputAlpha, clock);
        EXPECT_EQ(subject.currentAnalysisWidth(), 256);
        EXPECT_EQ(subject.currentAnalysisHeight(), c.analysisHeight) << c.width << "x" << c.height;
        int w = 0;
        int h = 0;
        glBindTexture(GL_TEXTURE_2D, subject.maskTexture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(w, c.maskW) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.maskH) << c.width << "x" << c.height;
    }
    EXPECT_EQ(subject.stats().submitted, 0u) << "Input Alpha analyses nothing";
}

TEST_F(SubjectTest, AtMostThirtySubmissionsPerSecondOfTheClock) {
    makeInput(4, 4, alphaRamp(4, 4));
    for (int i = 0; i < 20; ++i) {
        frame(64, 64, kAIPerson, clock + i / 60.0);
    }
    EXPECT_GE(subject.stats().submitted, 1u);
    EXPECT_LE(subject.stats().submitted, 10u);
}

TEST_F(SubjectTest, FindsThePersonInThePhoto) {
    std::string error;
    const std::optional<host::Image> loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
    ASSERT_TRUE(loaded) << error;
    const host::Image& photo = *loaded;
    // Rows bottom-up for GL.
    std::vector<std::uint8_t> rows(photo.rgba.size());
    const std::size_t stride = static_cast<std::size_t>(photo.width) * 4;
    for (int y = 0; y < photo.height; ++y) {
        std::copy_n(&photo.rgba[static_cast<std::size_t>(y) * stride], stride,
                    &rows[static_cast<std::size_t>(photo.height - 1 - y) * stride]);
    }
    makeInput(photo.width, photo.height, rows);
    ASSERT_TRUE(pumpUntil(512, 512, kAuto, [&] { return subject.stats().taken >= 2; }));
    const fx::SubjectResult& result = subject.smoothedResult();
    EXPECT_TRUE(result.hasPerson);
    EXPECT_FALSE(result.inputHasAlpha);
    EXPECT_GT(result.coverage, 0.1f);
    EXPECT_LT(result.box[0], 0.5f);
    EXPECT_GT(result.box[2], 0.5f);
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> mask = readMask(subject.maskTexture(), &w, &h);
    ASSERT_EQ(w, 512);
    // The face (centre, upper half; rows bottom-up) is person; the top-left
    // corner (flag) is not.
    EXPECT_GT(mask[static_cast<std::size_t>(330 * 512 + 250)], 200);
    EXPECT_LT(mask[static_cast<std::size_t>(500 * 512 + 10)], 50);
}

TEST_F(SubjectTest, AResultPublishedBeforeAStopIsTakenAfterTheRestart) {
    makeInput(4, 4, alphaRamp(4, 4));
    ASSERT_TRUE(pumpUntil(64, 64, kAIPerson, [&] { return subject.stats().offered >= 1; }));
    const std::uint64_t taken = subject.stats().taken;
    // Let the worker finish and publish without the host looking.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    subject.releaseGL();
    EXPECT_FALSE(subject.workerRunning());
    ASSERT_TRUE(subject.initGL());
    frame(64, 64, kAIPerson, clock + 1.0);
    EXPECT_TRUE(subject.hasResult());
    EXPECT_GE(subject.stats().taken, taken + 1);
}

TEST_F(SubjectTest, StopWithoutAWorkerAndTwiceIsHarmless) {
    subject.stop();
    subject.stop();
    EXPECT_FALSE(subject.workerRunning());
    subject.releaseGL();
    subject.releaseGL();
    ASSERT_TRUE(subject.initGL());
}

} // namespace
