// Covers: host/render/file_run/render_loop.cpp, frame_transfer.cpp, output/png_sinks.cpp,
//   output/contact_sheet.cpp, mask/mask_recorder.cpp (the built tool's output bytes).
// Every byte quillo-render writes, against the MD5 sums of what it wrote
// before its frames moved through pixel buffers and vector code: a still with
// every alpha value (one PNG, the contact sheet, the masks), the same still
// resampled into numbered files, and a video clip into numbered files with
// its sheet. The plugin is held deterministic ("Person" from the input alpha
// or the whole frame, no flips); the sums are of this Debian's libpng, zlib,
// libav and Mesa.
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"
#include "test_video.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace host {
namespace {

using testing::quoted;

// An odd-sized picture holding every alpha value, each over several colours.
Image everyAlpha(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 5 + y * 3);
            p[1] = static_cast<std::uint8_t>(255 - x * 2 - y);
            p[2] = static_cast<std::uint8_t>(x * y);
            p[3] = static_cast<std::uint8_t>(x + y * width);
        }
    }
    return image;
}

std::string md5Of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "missing";
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::uint8_t sum[16];
    av_md5_sum(sum, reinterpret_cast<const std::uint8_t*>(bytes.data()),
               static_cast<std::size_t>(bytes.size()));
    std::string hex;
    for (const std::uint8_t byte : sum) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

struct WrittenFile {
    const char* name; // relative to the run's directory
    const char* md5;
};

struct BytesCase {
    const char* label;
    const char* input;   // "still.png" or "clip.avi", both made by the fixture
    const char* options; // DIR/ stands for the run's directory
    std::vector<WrittenFile> files;
};

void PrintTo(const BytesCase& c, std::ostream* out) {
    *out << c.label;
}

class OutputBytesTest : public ::testing::TestWithParam<BytesCase> {
protected:
    void SetUp() override {
        dir_ = testing::makeTempDir("bytes");
        std::string error;
        ASSERT_TRUE(savePng(path("still.png"), everyAlpha(97, 61), error)) << error;
        ASSERT_TRUE(testing::writeSyntheticVideo(path("clip.avi"), {}, error)) << error;
    }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_P(OutputBytesTest, WritesTheSameBytesAsBefore) {
    const BytesCase& c = GetParam();
    std::string options = c.options;
    for (std::size_t at = options.find("DIR/"); at != std::string::npos;
         at = options.find("DIR/", at)) {
        options.replace(at, 3, dir_);
        at += dir_.size();
    }
    const testing::RunResult result = testing::runRenderTool(
        quoted(path(c.input)) + " " + options + " --fast -q --param \"Flip Speed=0\"", dir_);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const WrittenFile& file : c.files) {
        EXPECT_EQ(md5Of(path(file.name)), file.md5) << file.name << " of " << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OutputBytesTest,
    ::testing::Values(
        BytesCase{
            "still_with_sheet_and_masks",
            "still.png",
            "-o DIR/still-out.png --frames 3 --param \"Person=Input Alpha\" --sheet DIR/sheet.png "
            "--mask-out DIR/masks",
            {{"still-out.png", "c07fe0f9ffc2b15da2b24991e0b2c11e"},
             {"sheet.png", "0d2878783db0d084fc5ee46aa6c4be6c"},
             {"masks/mask_00000.png", "2867e97108f360ec85d44041b5bccd5f"},
             {"masks/mask_00002.png", "2867e97108f360ec85d44041b5bccd5f"}}},
        BytesCase{"still_resampled_to_numbered_files",
                  "still.png",
                  "-o DIR/frames --frames 2 --size 120x90 --param \"Person=Whole Frame\"",
                  {{"frames/frame_00000.png", "f5a152429297c00a1da2ac717bb49e29"},
                   {"frames/frame_00001.png", "f5a152429297c00a1da2ac717bb49e29"}}},
        BytesCase{"clip_to_numbered_files_with_sheet",
                  "clip.avi",
                  "-o DIR/frames --size 67x51 --param \"Person=Whole Frame\" --sheet DIR/sheet.png",
                  {{"frames/frame_00000.png", "bdaf95a70079837f1465d1a0a9870ce7"},
                   {"frames/frame_00003.png", "a7d21f9d51498b770e8dec7c8d5cd340"},
                   {"frames/frame_00005.png", "74dfa6a507b345c464236f927e4a0e5e"},
                   {"sheet.png", "e761d86f240480be460b3308a26f6595"}}},
        BytesCase{"clip_masks_from_input_alpha",
                  "clip.avi",
                  "-o DIR/last.png --param \"Person=Input Alpha\" --mask-out DIR/masks",
                  {{"last.png", "975311882d66d59187c75f33022f4a9a"},
                   {"masks/mask_00000.png", "26da2df0babaa0c68d9083a36601c31c"},
                   {"masks/mask_00005.png", "26da2df0babaa0c68d9083a36601c31c"}}}),
    [](const ::testing::TestParamInfo<BytesCase>& run) { return std::string(run.param.label); });

} // namespace
} // namespace host
