// Covers: fx/subject/subject_passes.cpp (the down pass), fx/subject/subject_gpu.cpp.
// The analysis image the down pass draws against the same image made on the
// CPU from the frame in memory (tests/support/cpu_analysis_image.cpp), byte
// for byte, over frame sizes from 1x1 to 8K (odd, tiny, tall, wide, both
// networks' sizes) and content that reaches every weight and the
// un-premultiply: what a CPU path must give to stand in for the pass. The
// arithmetic is llvmpipe's (8-bit weights and lerps); other drivers filter
// with their own, so the comparison runs on llvmpipe only.
#include "cpu_analysis_image.h"
#include "fx/gl/gl.h"
#include "subject_fixture.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace subjecttest {
namespace {

enum class Content { Noise, NoiseWithAlpha, Ramps };

std::vector<std::uint8_t> frameOf(Content content, int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    std::mt19937 generator(static_cast<std::uint32_t>(w * 7919 + h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            if (content == Content::Ramps) {
                p[0] = static_cast<std::uint8_t>(x * 255 / std::max(w - 1, 1));
                p[1] = static_cast<std::uint8_t>(y * 255 / std::max(h - 1, 1));
                p[2] = static_cast<std::uint8_t>((x + y) % 256);
                p[3] = static_cast<std::uint8_t>(255 - (x * 3 + y) % 64);
            } else {
                for (int c = 0; c < 4; ++c) {
                    p[c] = static_cast<std::uint8_t>(generator());
                }
                if (content == Content::Noise) {
                    p[3] = 255;
                }
            }
        }
    }
    return rgba;
}

TEST_F(SubjectTest, TheDownPassGivesWhatTheCpuFormOfItsArithmeticGives) {
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") == std::string::npos) {
        GTEST_SKIP() << "the CPU form is llvmpipe's filtering, not " << renderer << "'s";
    }
    const std::pair<int, int> sizes[] = {
        {1, 1},       {2, 2},       {3, 200},     {200, 3},    {37, 29},     {255, 143},
        {257, 145},   {360, 288},   {400, 300},   {641, 359},  {720, 576},   {853, 480},
        {1004, 600},  {1280, 720},  {1284, 720},  {1366, 768}, {1080, 1920}, {1920, 1080},
        {3840, 2160}, {4096, 2160}, {7680, 4320},
    };
    for (const Content content : {Content::Noise, Content::NoiseWithAlpha, Content::Ramps}) {
        for (const auto& [w, h] : sizes) {
            const std::vector<std::uint8_t> rgba = frameOf(content, w, h);
            makeInput(w, h, rgba);
            fx::Subject fresh;
            ASSERT_TRUE(fresh.initGL(objects));
            // The first frame submits its analysis image at once.
            fresh.process(personFrame(input.id, 1.0f, 1.0f, w, h, 0.25f, clock));
            const int aw = fresh.currentAnalysisWidth();
            const int ah = fresh.currentAnalysisHeight();
            EXPECT_EQ(differingBytes(testsupport::cpuAnalysisImage(rgba, w, h, aw, ah),
                                     readFramebuffer(Access::downFramebuffer(fresh), aw, ah)),
                      "none")
                << w << "x" << h << " content " << static_cast<int>(content);
            fresh.releaseGL();
            input.release();
        }
    }
}

} // namespace
} // namespace subjecttest
