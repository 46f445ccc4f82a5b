// Covers: fx/subject/subject_exact.cpp, fx/subject/subject_gpu.cpp.
// Frames that wait for their own analysis, as a file render asks: the result
// drawn is the frame's own, the same frames give the same masks, and a cut
// (a seek) starts the smoothing again.
#include "host/image_io.h"
#include "subject_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace subjecttest {
namespace {

// The bundled photo, rows bottom-up for GL.
std::vector<std::uint8_t> photoRows(int* width, int* height) {
    std::string error;
    const std::optional<host::Image> loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
    EXPECT_TRUE(loaded) << error;
    if (!loaded) {
        return {};
    }
    *width = loaded->width;
    *height = loaded->height;
    const std::size_t stride = static_cast<std::size_t>(loaded->width) * 4;
    std::vector<std::uint8_t> rows(loaded->rgba.size());
    for (int y = 0; y < loaded->height; ++y) {
        std::copy_n(&loaded->rgba[static_cast<std::size_t>(y) * stride], stride,
                    &rows[static_cast<std::size_t>(loaded->height - 1 - y) * stride]);
    }
    return rows;
}

// The photo's left and right halves swapped: a different picture of the
// same person, so that smoothing over the two frames shows.
std::vector<std::uint8_t> halvesSwapped(const std::vector<std::uint8_t>& rows, int width,
                                        int height) {
    std::vector<std::uint8_t> out(rows.size());
    const int half = width / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int from = (x + half) % width;
            std::copy_n(&rows[static_cast<std::size_t>((y * width + from) * 4)], 4,
                        &out[static_cast<std::size_t>((y * width + x) * 4)]);
        }
    }
    return out;
}

class ExactAnalysis : public SubjectTest {
protected:
    void SetUp() override {
        SubjectTest::SetUp();
        photo = photoRows(&width, &height);
        ASSERT_FALSE(photo.empty());
        swapped = halvesSwapped(photo, width, height);
    }

    // One frame of `rows` that waits for its own analysis; the refined mask after it.
    std::vector<std::uint8_t> exactFrame(fx::Subject& s, const std::vector<std::uint8_t>& rows,
                                         double time, bool cut = false) {
        input.release();
        makeInput(width, height, rows);
        s.process({.inputTexture = input.id,
                   .width = 256,
                   .height = 256,
                   .mode = PersonMode::AIPerson,
                   .edgeSoft = 0.25f,
                   .now = time,
                   .deltaTime = 1.0 / 25.0,
                   .hostFramebuffer = host.fbo,
                   .exact = true,
                   .cut = cut});
        int w = 0;
        int h = 0;
        return readMask(s.maskTexture(), &w, &h);
    }

    std::vector<std::uint8_t> photo;
    std::vector<std::uint8_t> swapped;
    int width = 0;
    int height = 0;
};

TEST_F(ExactAnalysis, EveryFrameIsAnalysedAndItsResultTakenBeforeItIsDrawn) {
    for (int i = 1; i <= 3; ++i) {
        exactFrame(subject, photo, i / 25.0);
        EXPECT_EQ(subject.stats().submitted, static_cast<std::uint64_t>(i));
        EXPECT_EQ(subject.stats().offered, static_cast<std::uint64_t>(i));
        EXPECT_EQ(subject.stats().taken, static_cast<std::uint64_t>(i))
            << "frame " << i << " was drawn without its own result";
        EXPECT_EQ(subject.stats().dropped, 0u);
    }
    EXPECT_TRUE(subject.smoothedResult().hasPerson);
}

TEST_F(ExactAnalysis, TheSameFramesGiveTheSameMasks) {
    fx::Subject second;
    ASSERT_TRUE(second.initGL(objects));
    const std::vector<std::uint8_t>* frames[] = {&photo, &swapped, &photo, &photo};
    double time = 0.0;
    for (const std::vector<std::uint8_t>* rows : frames) {
        time += 1.0 / 25.0;
        const std::vector<std::uint8_t> first = exactFrame(subject, *rows, time);
        EXPECT_EQ(exactFrame(second, *rows, time), first) << "at " << time << " s";
    }
    second.releaseGL();
}

TEST_F(ExactAnalysis, ACutStartsTheSmoothingAgain) {
    // Fresh: the swapped picture alone.
    fx::Subject fresh;
    ASSERT_TRUE(fresh.initGL(objects));
    const std::vector<std::uint8_t> alone = exactFrame(fresh, swapped, 5.0);
    const fx::SubjectResult aloneResult = fresh.smoothedResult();
    fresh.releaseGL();

    // Without a cut, the photo before it leaves its trace.
    exactFrame(subject, photo, 1.0);
    const std::vector<std::uint8_t> followed = exactFrame(subject, swapped, 1.04);
    ASSERT_NE(followed, alone) << "the smoothing leaves no trace to test";

    // With a cut, the swapped picture is taken as if it came first.
    fx::Subject seeking;
    ASSERT_TRUE(seeking.initGL(objects));
    exactFrame(seeking, photo, 1.0);
    EXPECT_EQ(exactFrame(seeking, swapped, 5.0, true), alone);
    const auto box = [](const fx::SubjectResult& r) {
        return std::vector<float>(std::begin(r.box), std::end(r.box));
    };
    EXPECT_EQ(box(seeking.smoothedResult()), box(aloneResult));
    EXPECT_EQ(seeking.smoothedResult().coverage, aloneResult.coverage);
    seeking.releaseGL();
}

} // namespace
} // namespace subjecttest
