// Covers: host/render/input/input_unavailable.cpp, output/output_unavailable.cpp (the built tool).
// quillo-render built without libav: PNG only, and video refused in one
// clear line, exit status 2, nothing left behind.
#include "png_test_files.h"
#include "render_tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace host {
namespace {

namespace fs = std::filesystem;

struct VideoCase {
    const char* label;
    const char* input;  // "" for the sample photo
    const char* output; // inside the test's directory
};

void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.label;
}

// Each case gets a directory of its own, so what is found under dir_/out after the run can only
// come from that run.
class RenderWithoutVideoTest : public ::testing::TestWithParam<VideoCase> {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("novideo"); }
    void TearDown() override { testing::removeTempDir(dir_); }
    std::string dir_;
};

TEST_P(RenderWithoutVideoTest, IsRefusedInOneClearLine) {
    std::string input = testing::quotedSample();
    // With an empty input only the output name asks for video; otherwise the input is the video
    // and the output is a plain folder name.
    if (*GetParam().input != '\0') {
        input = dir_ + "/" + GetParam().input;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the tool opens it.
        std::ofstream(input, std::ios::binary) << "\x1a\x45\xdf\xa3 not a PNG";
        input = testing::quoted(input);
    }
    const auto result = testing::runRenderTool(
        input + " -o " + testing::quoted(dir_ + "/out/" + GetParam().output) + " --fast --frames 2",
        dir_);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("video input/output is not available in this build"),
              std::string::npos)
        << result.err;
    // Needed before the next check: on an empty text find returns npos and size() - 1 wraps round
    // to the same value, so the two would compare equal.
    ASSERT_FALSE(result.err.empty());
    // The first newline has to be the last character, so a second line and a missing final newline
    // both fail.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_FALSE(fs::exists(dir_ + "/out")) << "a failed run leaves nothing behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderWithoutVideoTest,
                         ::testing::Values(VideoCase{"VideoOutput", "", "clip.mp4"},
                                           VideoCase{"VideoInput", "clip.webm", "frames"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

} // namespace
} // namespace host
