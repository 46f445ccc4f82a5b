// Covers: host/render/mask/mask_recorder.cpp, mask_probe.cpp, mask_recovery.cpp (the built tool).
// quillo-render --mask-out: the mask files against masks known in advance,
// and the user's frames untouched by the extra mask frames.
#include "astronaut_spots.h"
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace host {
namespace {

using testing::quoted;
using testing::RunResult;

class MaskOutTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("mask"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    // The mask file's grey value per pixel (loaded as RGBA, grey in red).
    Image loadMask(const std::string& name) const {
        std::string error;
        auto mask = loadPng(path(name), error);
        EXPECT_TRUE(mask) << error;
        return mask ? *mask : Image{};
    }

    std::string dir_;
};

// A grey picture whose alpha climbs from 0 at the left to 255 at the right,
// with the brightness running down the rows so both tones occur.
Image alphaRamp(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const auto grey = static_cast<std::uint8_t>(255 * y / (height - 1));
            p[0] = grey;
            p[1] = grey;
            p[2] = static_cast<std::uint8_t>(255 - grey);
            p[3] = static_cast<std::uint8_t>(std::lround(255.0 * x / (width - 1)));
        }
    }
    return image;
}

// 300x200 puts tile borders at fractional pixel positions, one of them
// 0.06 pixel from a pixel centre where the grout seam covers almost all.
TEST_F(MaskOutTest, InputAlphaMaskEqualsTheAlphaEverywhere) {
    const Image input = alphaRamp(300, 200);
    std::string error;
    ASSERT_TRUE(savePng(path("ramp.png"), input, error)) << error;
    const RunResult result =
        run(quoted(path("ramp.png")) + " -o " + quoted(path("frames")) + " --mask-out " +
            quoted(path("masks")) + " --frames 2 --fast --param \"Person=Input Alpha\"");
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* name : {"masks/mask_00000.png", "masks/mask_00001.png"}) {
        const Image mask = loadMask(name);
        ASSERT_EQ(mask.width, input.width);
        ASSERT_EQ(mask.height, input.height);
        int worst = 0;
        int worstX = 0;
        int worstY = 0;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const int off = std::abs(mask.pixel(x, y)[0] - input.pixel(x, y)[3]);
                if (off > worst) {
                    worst = off;
                    worstX = x;
                    worstY = y;
                }
            }
        }
        EXPECT_LE(worst, 2) << name << ": off by " << worst << " at (" << worstX << ", " << worstY
                            << ") where the alpha is " << int{input.pixel(worstX, worstY)[3]};
    }
}

TEST_F(MaskOutTest, WholeFrameMaskIsWhite) {
    const RunResult result = run(testing::quotedSample() + " -o " + quoted(path("frames")) +
                                 " --mask-out " + quoted(path("masks")) +
                                 " --size 96x64 --frames 1 --fast --param \"Person=Whole Frame\"");
    ASSERT_EQ(result.status, 0) << result.err;
    const Image mask = loadMask("masks/mask_00000.png");
    ASSERT_EQ(mask.width, 96);
    int darkest = 255;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            darkest = std::min(darkest, int{mask.pixel(x, y)[0]});
        }
    }
    EXPECT_EQ(darkest, 255);
}

// Runs paced in real time so the analysis delivers results; the last mask
// is at least a second and a half in, long after the first result.
TEST_F(MaskOutTest, PersonMaskFindsTheAstronaut) {
    const RunResult result =
        run(testing::quotedSample() + " -o " + quoted(path("frames")) + " --mask-out " +
            quoted(path("masks")) + " --frames 45 --param \"Person=AI Person\"");
    ASSERT_EQ(result.status, 0) << result.err;
    testing::expectAstronautInMask(loadMask("masks/mask_00044.png"), "mask_00044.png");
}

// Beat-driven tiles and the whole-frame mode make a run a pure function of
// the frame index, so the two runs must agree byte for byte. The user's
// values differ from the mask set in every parameter the probe changes.
TEST_F(MaskOutTest, UserFramesAreTheSameWithAndWithoutMasks) {
    const std::string common =
        testing::quotedSample() +
        " --size 128x96 --frames 4 --fast --bpm 97 --param \"Beat Flip=on\""
        " --param \"Person=Whole Frame\" --param \"Negative=off\" --param \"Tile Color=Green\""
        " --param \"Grid Lines=0.7\" --param \"Mix=0.8\" --param \"Show=0.6\""
        " --param \"White Tiles=0.3\" --param \"Scanlines=0.5\" --param \"Tile Size=0.2\""
        " --param \"Threshold=0.5\"";
    ASSERT_EQ(run(common + " -o " + quoted(path("plain"))).status, 0);
    const RunResult withMasks =
        run(common + " -o " + quoted(path("masked")) + " --mask-out " + quoted(path("masks")));
    ASSERT_EQ(withMasks.status, 0) << withMasks.err;
    for (const char* name :
         {"frame_00000.png", "frame_00001.png", "frame_00002.png", "frame_00003.png"}) {
        std::string error;
        const auto plain = loadPng(path("plain/") + name, error);
        const auto masked = loadPng(path("masked/") + name, error);
        ASSERT_TRUE(plain && masked) << error;
        EXPECT_TRUE(plain->rgba == masked->rgba) << name << " differs";
    }
    EXPECT_TRUE(std::filesystem::exists(path("masks/mask_00003.png")));
}

} // namespace
} // namespace host
