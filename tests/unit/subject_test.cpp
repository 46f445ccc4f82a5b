// Covers: fx/subject/subject_gpu.cpp, subject_passes.cpp, subject_worker.cpp, analysis_image.cpp
//   (real worker and networks).
// The analysis stage on a real context with the real worker and networks.
#include "fx/gl/gl.h"
#include "fx/gl/render_target.h"
#include "fx/log.h"
#include "fx/subject/subject.h"
#include "gl_fixture.h"
#include "host/image_io.h"
#include "subject_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace subjecttest;

TEST_F(SubjectTest, BeforeAnyResultEachModeHasItsMask) {
    makeInput(8, 8, alphaRamp(8, 8));
    // The input has an alpha ramp, yet neither mode may show it as a mask before the worker has
    // delivered: 64 zero bytes are the whole 8 x 8 mask.
    for (PersonMode mode : {PersonMode::AIPerson, PersonMode::Auto}) {
        frame(8, 8, mode, clock);
        int w = 0;
        int h = 0;
        const std::vector<std::uint8_t> mask = readMask(subject.maskTexture(), &w, &h);
        EXPECT_EQ(mask, std::vector<std::uint8_t>(64, 0)) << fx::nameOf(mode) << ": no person yet";
    }
    frame(8, 8, PersonMode::InputAlpha, clock);
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> alpha = readMask(subject.maskTexture(), &w, &h);
    ASSERT_EQ(w, 8);
    // The first eight bytes are the bottom row; the ramp is the same in each row, so one is
    // enough.
    for (int x = 0; x < 8; ++x) {
        EXPECT_NEAR(alpha[static_cast<std::size_t>(x)], x * 255 / 7, 1) << x;
    }
    frame(8, 8, PersonMode::WholeFrame, clock);
    readMask(subject.maskTexture(), &w, &h);
    EXPECT_EQ(w, 1) << "the 1 x 1 white texture";
    EXPECT_FALSE(subject.smoothedResult().hasPerson);
}

TEST_F(SubjectTest, AnalysisAndMaskSizesFollowTheFrame) {
    makeInput(4, 4, alphaRamp(4, 4));
    // The 4 x 4 input stays the same throughout, so the sizes follow the width and height passed
    // in. A frame of 4:3 (640 x 480) gets 144 analysis rows while 5:4 (1280 x 1024) gets 256, so
    // the switch lies between those shapes. The mask keeps the frame's size up to 1280 on the
    // longer side: 1920 x 1080 is scaled by 2/3 to 1280 x 720. For 3 x 5000 the width would come
    // to 0.77, and 1 is the least it may be.
    const struct {
        std::int32_t width, height;
        std::int32_t analysisHeight;
        int maskW, maskH;
    } cases[] = {
        {1920, 1080, 144, 1280, 720},
        {1280, 1024, 256, 1280, 1024},
        {1080, 1920, 256, 720, 1280},
        {640, 480, 144, 640, 480},
        {640, 360, 144, 640, 360},
        {1, 1, 256, 1, 1},
        // Far taller than wide: the mask stays within its 1280-pixel limit.
        {1, 173232979, 256, 1, 1280},
        {3, 5000, 256, 1, 1280},
    };
    for (const auto& c : cases) {
        frame(c.width, c.height, PersonMode::InputAlpha, clock);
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
    // Twenty frames at 60 per second span 19/60 s, about 0.32 s, in which a limit of 30 per second
    // leaves room for 10 submissions. The lower bound is just 1, because how soon the worker gets
    // free depends on the machine.
    for (int i = 0; i < 20; ++i) {
        frame(64, 64, PersonMode::AIPerson, clock + i / 60.0);
    }
    EXPECT_GE(subject.stats().submitted, 1u);
    EXPECT_LE(subject.stats().submitted, 10u);
}

TEST_F(SubjectTest, AtThirtyFramesASecondAndBelowEveryFrameIsReadBack) {
    makeInput(4, 4, alphaRamp(4, 4));
    constexpr int kFrames = 12;
    // 30 fps sits exactly on the submission limit. The clock is a running sum of 1/30, so the gaps
    // differ from 1/30 by rounding, and that must not cost a frame.
    for (const double fps : {30.0, 24.0}) {
        const fx::SubjectStats before = subject.stats();
        for (int i = 0; i < kFrames; ++i) {
            clock += 1.0 / fps;
            frame(64, 36, PersonMode::AIPerson, clock, 1.0 / fps);
            glFinish(); // as a host's buffer swap: the read-back is done by the next frame
            Access::waitUntilIdle(subject); // a worker that keeps up
        }
        const fx::SubjectStats after = subject.stats();
        EXPECT_EQ(after.submitted - before.submitted, kFrames)
            << fps << " fps: the frame that hands a read-back over starts the next one";
        // The read-back started by the last frame of a round is still on its way when the round
        // ends, hence one less than the frames drawn.
        EXPECT_GE(after.offered - before.offered, kFrames - 1) << fps;
        EXPECT_EQ(after.dropped, 0u) << fps;
    }
    // The counters run on over both rounds. One result may be outstanding per round, which leaves
    // at least 22 of 24.
    EXPECT_GE(subject.stats().taken, static_cast<std::uint64_t>(2 * kFrames - 2));
}

// Holds the worker inside its next analysis until opened.
struct WorkerGate {
    // Guards open and entered, which the worker and the test thread both use.
    std::mutex lock;
    std::condition_variable changed;
    // Goes from false to true once and stays so; analyses that start after release() pass straight
    // through.
    bool open = false;
    int entered = 0;

    // Runs on the worker thread, with the gate itself as the context pointer that was given to
    // setAnalysisHook.
    static void call(void* context) {
        auto* self = static_cast<WorkerGate*>(context);
        std::unique_lock<std::mutex> guard(self->lock);
        ++self->entered;
        self->changed.notify_all();
        // The wait gives up the mutex while it sleeps, which is what lets waitUntilEntered() and
        // release() get in. The predicate covers a gate opened before the worker came and spurious
        // wake-ups.
        self->changed.wait(guard, [self] { return self->open; });
    }
    // Returns at once if the worker has entered before, so it makes no difference which thread
    // gets there first.
    void waitUntilEntered() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return entered > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST_F(SubjectTest, AReadBackThatFinishesWhileTheWorkerIsBusyWaitsForIt) {
    WorkerGate gate;
    subject.setAnalysisHook(&WorkerGate::call, &gate);
    // Whatever happens below, the worker leaves the gate before it goes.
    struct Opener {
        WorkerGate& gate;
        fx::Subject& subject;
        // The order matters: the gate opens first, or the wait for an idle worker would never end,
        // and the hook goes last, when no analysis can be inside it. As opener is declared after
        // gate, it is destroyed before it, so the worker never waits on a dead mutex, even when an
        // ASSERT leaves the test early.
        ~Opener() {
            gate.release();
            Access::waitUntilIdle(subject);
            subject.setAnalysisHook(nullptr, nullptr);
        }
    } opener{gate, subject};
    makeInput(4, 4, alphaRamp(4, 4));
    // glFinish makes the GPU complete the read-back, so the next call finds it ready and the
    // counts below do not depend on GPU speed.
    auto at60 = [&] {
        clock += 1.0 / 60.0;
        frame(64, 36, PersonMode::AIPerson, clock);
        glFinish();
    };
    at60(); // read-back A
    at60(); // A to the worker
    // Without this wait the worker might not have picked A up yet, and the next frames would not
    // be meeting a busy worker.
    gate.waitUntilEntered();
    // The second frame came only 1/60 s after A was started, too soon for another under the limit
    // of 30 per second; this third one is 2/60 s after it and may start B, which makes two
    // submissions.
    at60(); // read-back B, the worker busy with A
    EXPECT_EQ(subject.stats().submitted, 2u) << "started although the worker is busy";
    // Six frames are 0.1 s, time enough for three more submissions by the rate alone, so an
    // unchanged count shows that the waiting B is what holds them back.
    for (int i = 0; i < 6; ++i) {
        at60();
    }
    EXPECT_EQ(subject.stats().submitted, 2u) << "none started while B waits";
    EXPECT_EQ(subject.stats().offered, 1u);
    EXPECT_EQ(subject.stats().dropped, 0u) << "B is kept for the worker";
    gate.release();
    Access::waitUntilIdle(subject);
    // One frame does both jobs: it hands B over, which frees the read-back, and starts the third.
    at60();
    EXPECT_EQ(subject.stats().offered, 2u) << "B goes as soon as the worker is idle";
    EXPECT_EQ(subject.stats().submitted, 3u) << "and the next read-back starts with it";
    Access::waitUntilIdle(subject);
    at60();
    EXPECT_EQ(subject.stats().dropped, 0u);
    EXPECT_GE(subject.stats().taken, 2u);
}

TEST_F(SubjectTest, FindsThePersonInThePhoto) {
    std::string error;
    const std::optional<host::Image> loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
    ASSERT_TRUE(loaded) << error;
    const host::Image& photo = *loaded;
    // Rows bottom-up for GL.
    std::vector<std::uint8_t> rows(photo.rgba.size());
    const std::size_t stride = static_cast<std::size_t>(photo.width) * 4;
    // Row y of the loaded image goes to row height - 1 - y, so the first row ends up last.
    for (int y = 0; y < photo.height; ++y) {
        std::copy_n(&photo.rgba[static_cast<std::size_t>(y) * stride], stride,
                    &rows[static_cast<std::size_t>(photo.height - 1 - y) * stride]);
    }
    makeInput(photo.width, photo.height, rows);
    // The frame is 512 x 512 whatever the photo's size, so the mask has one pixel per frame pixel
    // and the indices below are row * 512 + column.
    ASSERT_TRUE(pumpUntil(512, 512, PersonMode::Auto, [&] { return subject.stats().taken >= 2; }));
    const fx::SubjectResult& result = subject.smoothedResult();
    EXPECT_TRUE(result.hasPerson);
    EXPECT_FALSE(result.inputHasAlpha);
    EXPECT_GT(result.coverage, 0.1f);
    // Together the two bounds say that the box spans the middle of the frame from left to right.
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
    // Stops as soon as one image has been handed to the worker; no frame is drawn after that, so a
    // result published later stays untaken until the restart.
    ASSERT_TRUE(
        pumpUntil(64, 64, PersonMode::AIPerson, [&] { return subject.stats().offered >= 1; }));
    const std::uint64_t taken = subject.stats().taken;
    // Let the worker finish and publish without the host looking.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // releaseGL also ends the worker thread, as the next check shows. The result must outlive both
    // the thread and the GL objects.
    subject.releaseGL();
    EXPECT_FALSE(subject.workerRunning());
    ASSERT_TRUE(subject.initGL(objects));
    // The first frame after the restart has to pick the old result up: its own image has only just
    // been submitted.
    frame(64, 64, PersonMode::AIPerson, clock + 1.0);
    EXPECT_TRUE(subject.hasResult());
    EXPECT_GE(subject.stats().taken, taken + 1);
}

TEST_F(SubjectTest, TheDownPassAveragesSixteenSamplesAndUnpremultiplies) {
    // A frame four times the analysis size: every analysis pixel covers 4 x 4
    // input pixels, of which only the first column is opaque red.
    const int w = 1024;
    const int h = 576;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0);
    for (int y = 0; y < h; ++y) {
        // One opaque column in four gives 4 opaque samples of the 16 under each analysis pixel.
        // Alpha averages to 255 / 4, about 64, and the premultiplied red to 200 / 4 = 50; dividing
        // by the coverage of 0.25 brings the red back to 200.
        for (int x = 0; x < w; x += 4) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = 200;
            p[3] = 255;
        }
    }
    makeInput(w, h, rgba);
    frame(w, h, PersonMode::AIPerson, clock);
    // The first frame submits at once, so the target read next has already been drawn.
    ASSERT_EQ(subject.stats().submitted, 1u);
    const std::vector<std::uint8_t> down =
        readFramebuffer(Access::downFramebuffer(subject), 256, 144);
    for (int i : {0, 1000, 20000, 256 * 144 - 1}) {
        const std::uint8_t* p = &down[static_cast<std::size_t>(i * 4)];
        EXPECT_NEAR(p[0], 200, 1) << "straight colour, not 50 (premultiplied) - pixel " << i;
        EXPECT_EQ(p[1], 0);
        EXPECT_NEAR(p[3], 64, 1) << "a quarter of the footprint is opaque - pixel " << i;
    }
}

// The refine pass on the CPU, for a mask and an input of the same size
// (cell centres are texel centres) and an output of k x that size.
float refineAt(const std::vector<std::uint8_t>& mask, const std::vector<std::uint8_t>& rgb, int mw,
               int mh, float u, float v, float soft) {
    // Coordinates beyond the border take the nearest edge texel, like GL_CLAMP_TO_EDGE. `channels`
    // is the stride: 1 for the mask, 4 for the colours, whose fourth byte is skipped over.
    auto texel = [&](const std::vector<std::uint8_t>& data, int channels, int x, int y, int c) {
        x = std::clamp(x, 0, mw - 1);
        y = std::clamp(y, 0, mh - 1);
        return data[static_cast<std::size_t>((y * mw + x) * channels + c)] / 255.0f;
    };
    auto bilinear = [&](float x, float y, int c) { // texel coordinates, GL_LINEAR with clamp
        // Texel centres lie at half coordinates, so taking off 0.5 makes the whole part the lower
        // neighbour and the fraction the weight of the upper one.
        const float fx = x - 0.5f;
        const float fy = y - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx));
        const int y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - static_cast<float>(x0);
        const float ay = fy - static_cast<float>(y0);
        const float top = texel(rgb, 4, x0, y0, c) * (1 - ax) + texel(rgb, 4, x0 + 1, y0, c) * ax;
        const float bottom =
            texel(rgb, 4, x0, y0 + 1, c) * (1 - ax) + texel(rgb, 4, x0 + 1, y0 + 1, c) * ax;
        return top * (1 - ay) + bottom * ay;
    };
    const float g[3] = {bilinear(u * mw, v * mh, 0), bilinear(u * mw, v * mh, 1),
                        bilinear(u * mw, v * mh, 2)};
    // The output pixel's place in mask cells, where a whole number is the centre of a cell.
    const float mpx = u * static_cast<float>(mw) - 0.5f;
    const float mpy = v * static_cast<float>(mh) - 0.5f;
    float sumM = 0.0f;
    float sumW = 0.0f;
    // Offsets -1 to 2 from the floor take two cells on either side of the point, 4 x 4 in all.
    for (int j = -1; j <= 2; ++j) {
        for (int i = -1; i <= 2; ++i) {
            const int cx = static_cast<int>(std::floor(mpx)) + i;
            const int cy = static_cast<int>(std::floor(mpy)) + j;
            const float m = texel(mask, 1, cx, cy, 0);
            float dg2 = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float d = g[c] - texel(rgb, 4, cx, cy, c);
                dg2 += d * d;
            }
            const float dx = static_cast<float>(cx) - mpx;
            const float dy = static_cast<float>(cy) - mpy;
            // Nearness times likeness of colour. Across the colour edge of the test below dg2 is
            // about 1.24 and exp(-49.6) is practically zero, so such a cell counts with just 0.02
            // against 1.02 for an equal colour. That 0.02 keeps a total above zero where no cell
            // matches.
            const float weight =
                std::exp(-(dx * dx + dy * dy) * 0.78f) * (std::exp(-dg2 * 40.0f) + 0.02f);
            sumM += m * weight;
            sumW += weight;
        }
    }
    const float m = sumM / std::max(sumW, 1e-5f);
    // Half the width of the ramp around 0.5: softness 0 gives 0.03, so the mask rises between 0.47
    // and 0.53, while softness 1 gives 0.48, a rise from 0.02 to 0.98. The last line rounds off
    // both ends of the ramp.
    const float s = 0.03f + 0.45f * soft;
    const float t = std::clamp((m - (0.5f - s)) / (2 * s), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

TEST_F(SubjectTest, TheRefinePassFollowsTheColourEdgesOfTheCurrentFrame) {
    // Mask and input at 256 x 144; the mask's edge is blocky and a few cells
    // off the input's colour edge, so both weights shape the result.
    const int mw = 256;
    const int mh = 144;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(mw * mh));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(mw * mh * 4));
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            // The mask's edge steps through columns 130, 131 and 132 in bands of eight rows, while
            // the colours change at column 128.
            mask[static_cast<std::size_t>(y * mw + x)] = x < 130 + (y / 8) % 3 ? 255 : 0;
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * mw + x) * 4)];
            const bool left = x < 128;
            p[0] = left ? 230 : 20;
            p[1] = left ? 40 : 60;
            p[2] = left ? 30 : 220;
            p[3] = 255;
        }
    }
    makeInput(mw, mh, rgba);
    Access::holdSubmissions(subject); // only the injected result may arrive
    fx::SubjectResult record;
    record.hasPerson = true;
    // Published once and used for all three softness values, which affect the refining and not the
    // stored mask.
    Access::publish(subject, mask, mw, mh, record);
    const int outW = 1024;
    const int outH = 576;
    for (float soft : {0.0f, 0.25f, 1.0f}) {
        subject.process(personFrame(input.id, 1.0f, 1.0f, outW, outH, soft, clock));
        const std::vector<std::uint8_t> out =
            readFramebuffer(Access::maskFramebuffer(subject), outW, outH);
        for (int y : {5, 200, 400}) {
            // The output is four times the mask's size, so these pixels cover cells 120 to 139,
            // well to both sides of the edges at 128 and 130 to 132.
            for (int x = 480; x < 560; x += 3) {
                const float u = (static_cast<float>(x) + 0.5f) / outW;
                const float v = (static_cast<float>(y) + 0.5f) / outH;
                const float expected = refineAt(mask, rgba, mw, mh, u, v, soft);
                // Three steps of 255 allow for 8-bit rounding and for the difference between GPU
                // and CPU arithmetic.
                EXPECT_NEAR(out[static_cast<std::size_t>((y * outW + x) * 4)] / 255.0f, expected,
                            3.0f / 255.0f)
                    << "pixel " << x << "," << y << " soft " << soft;
            }
        }
    }
}

// A host texture larger than its image: whatever the padding holds, the
// analysis image and the refined mask are those of the image alone, also at
// the right and top edges, next to the padding.
TEST_F(SubjectTest, ThePaddingOfALargerInputNeverReachesTheAnalysisImageOrTheMask) {
    const int w = 200;
    const int h = 120;
    const int hw = 256;
    const int hh = 128;
    auto image = [&](int x, int y, std::uint8_t* p) {
        // Two ramps and a chequered blue channel: neighbouring pixels differ, so a sample taken
        // from a slightly wrong place changes the bytes.
        p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
        p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
        p[2] = (x / 7 + y / 5) % 2 != 0 ? 200 : 40;
        p[3] = 255;
    };
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(w * h * 4));
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(hw * hh * 4));
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            std::uint8_t* p = &padded[static_cast<std::size_t>((y * hw + x) * 4)];
            if (x < w && y < h) {
                image(x, y, p);
                std::copy(p, p + 4, &plain[static_cast<std::size_t>((y * w + x) * 4)]);
            } else {
                // Far from the image's colours near the edges and fully opaque, so that even a
                // small share of padding in an average or a colour weight would show.
                p[0] = 255; // opaque magenta
                p[1] = 0;
                p[2] = 255;
                p[3] = 255;
            }
        }
    }
    fx::Texture paddedInput;
    ASSERT_TRUE(paddedInput.create(
        {.width = hw, .height = hh, .internalFormat = GL_RGBA8, .pixels = padded.data()}));
    makeInput(w, h, plain);
    // A second instance on the same pass objects, so both inputs go through the same programs and
    // the results can be compared byte for byte.
    fx::Subject other;
    ASSERT_TRUE(other.initGL(objects));

    // The first frame of each submits its analysis image at once.
    const float maxU = static_cast<float>(w) / hw;
    const float maxV = static_cast<float>(h) / hh;
    subject.process(personFrame(input.id, 1.0f, 1.0f, w, h, 0.25f, clock));
    other.process(personFrame(paddedInput.id, maxU, maxV, w, h, 0.25f, clock));
    ASSERT_EQ(other.stats().submitted, 1u);
    EXPECT_EQ(differingBytes(readFramebuffer(Access::downFramebuffer(other), 256, 144),
                             readFramebuffer(Access::downFramebuffer(subject), 256, 144)),
              "none")
        << "analysis image";

    // The same coarse mask refined against each: stripes across the right
    // and top edges, so that every cell's colour weight counts.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(256 * 144));
    for (int y = 0; y < 144; ++y) {
        for (int x = 0; x < 256; ++x) {
            mask[static_cast<std::size_t>(y * 256 + x)] = (x / 3 + y / 3) % 2 != 0 ? 255 : 0;
        }
    }
    fx::SubjectResult record;
    record.hasPerson = true;
    for (fx::Subject* s : {&subject, &other}) {
        // Submissions are held before the result is published, so that a real analysis of the
        // first frames does not replace the striped mask.
        Access::holdSubmissions(*s);
        Access::publish(*s, mask, 256, 144, record);
    }
    subject.process(personFrame(input.id, 1.0f, 1.0f, w, h, 0.25f, clock));
    other.process(personFrame(paddedInput.id, maxU, maxV, w, h, 0.25f, clock));
    EXPECT_EQ(differingBytes(readFramebuffer(Access::maskFramebuffer(other), w, h),
                             readFramebuffer(Access::maskFramebuffer(subject), w, h)),
              "none")
        << "refined mask";

    // Given back here because TearDown knows nothing of these two, and it releases the pass
    // objects that `other` was set up with.
    other.releaseGL();
    paddedInput.release();
}

TEST_F(SubjectTest, WholeFrameReleasesTheMaskTargetAndTheNextModeBringsItBack) {
    makeInput(8, 8, alphaRamp(8, 8));
    frame(8, 8, PersonMode::InputAlpha, clock);
    // Whole Frame is drawn between two Input Alpha frames, so the target has existed once before
    // it is released.
    const std::uint32_t white = [&] {
        frame(8, 8, PersonMode::WholeFrame, clock);
        return subject.maskTexture();
    }();
    // Zero means that no framebuffer exists, so the 1 x 1 white texture is not the mask target cut
    // down in size.
    EXPECT_EQ(Access::maskFramebuffer(subject), 0u);
    frame(8, 8, PersonMode::InputAlpha, clock);
    EXPECT_NE(subject.maskTexture(), white);
    EXPECT_NE(Access::maskFramebuffer(subject), 0u);
    int w = 0;
    int h = 0;
    // Having a target again is not enough; it must also have been drawn, so the last column is
    // checked for full alpha.
    const std::vector<std::uint8_t> alpha = readMask(subject.maskTexture(), &w, &h);
    EXPECT_NEAR(alpha[7], 255, 1);
}

TEST_F(SubjectTest, StopWithoutAWorkerAndTwiceIsHarmless) {
    // No frame has been processed yet, so these calls find no worker to end.
    subject.stop();
    subject.stop();
    EXPECT_FALSE(subject.workerRunning());
    subject.releaseGL();
    subject.releaseGL();
    // Repeated releases must leave the subject fit to be set up again; TearDown then releases it
    // once more.
    ASSERT_TRUE(subject.initGL(objects));
}

} // namespace
