// quillo-render run as a user would run it: exit status and messages.
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace host {
namespace {

using testing::quoted;
using testing::RunResult;

// Gives each test a fresh directory, removed afterwards. Inputs, rendered files and the captured
// stdout and stderr all go there.
class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("render"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The arguments become part of a shell command line, so a path that may contain spaces needs
    // quoted() first. sample() comes back already quoted.
    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    std::string sample() const { return testing::quotedSample(); }

    std::string dir_;
};

struct ErrorCase {
    const char* label;
    std::string arguments; // {dir} stands for the test's directory, {sample} for the sample image
    const char* messagePart;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.label;
}

// The fixture already derives from ::testing::Test, so parameters are added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RenderToolErrorTest : public RenderToolTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

// Replaces every occurrence of each key. The search restarts from the beginning after each
// replacement, so a value must not contain its own key or the loop would not end.
std::string expand(std::string text, const std::string& dir, const std::string& sample) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir},
                                     std::pair<std::string, std::string>{"{sample}", sample}}) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST_P(RenderToolErrorTest, ExitsWithStatusTwoAndOneClearLine) {
    // Exists but cannot be decoded, which keeps this case apart from the missing input.
    std::ofstream(path("not-a-picture.png")) << "plain text";
    // A regular file where a directory is needed: nothing can be created below it, whatever the
    // permissions of the user running the tests.
    std::ofstream(path("a-file")) << "in the way";
    const RunResult result = run(expand(GetParam().arguments, dir_, sample()));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(GetParam().messagePart), std::string::npos) << result.err;
    // Needed before the next check: for an empty string, size() - 1 wraps round to npos, which is
    // also what find returns, so silence would pass as one line.
    ASSERT_FALSE(result.err.empty());
    // The first newline must be the last character, so there is exactly one line and it is
    // terminated.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line:\n"
                                                            << result.err;
}

// The parameter cases look for the valid choices in the message, not just the rejected word:
// "Mix=2" must be answered with "from 0 to 1". Labels become test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolErrorTest,
    ::testing::Values(
        ErrorCase{"NoArguments", "", "no input image"},
        ErrorCase{"MissingInput", "{dir}/absent.png -o {dir}/out", "absent.png"},
        ErrorCase{"UndecodableInput", "{dir}/not-a-picture.png -o {dir}/out", "not-a-picture.png"},
        ErrorCase{"UnwritableOutput", "{sample} -o {dir}/a-file/out --fast --frames 1", "a-file"},
        ErrorCase{"UnwritableSheet", "{sample} -o {dir}/out --sheet {dir}/a-file/s.png --fast",
                  "s.png"},
        ErrorCase{"UnknownParameter", "{sample} -o {dir}/out --fast --param \"Tile Colour=Blue\"",
                  "Tile Size, Show"},
        ErrorCase{"UnknownElement", "{sample} -o {dir}/out --fast --param \"Tile Color=Purple\"",
                  "Red, Blue, Black, Yellow, Green"},
        ErrorCase{"BadToggle", "{sample} -o {dir}/out --fast --param \"Beat Flip=maybe\"",
                  "on, off"},
        ErrorCase{"BadNumber", "{sample} -o {dir}/out --fast --param \"Mix=2\"", "from 0 to 1"},
        ErrorCase{"BadSize", "{sample} -o {dir}/out --size 12", "--size"},
        ErrorCase{"UnwritableMaskDir",
                  "{sample} -o {dir}/out --mask-out {dir}/a-file/masks --fast --frames 1",
                  "mask directory"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(RenderToolTest, HelpPrintsUsage) {
    const RunResult result = run("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: quillo-render"), std::string::npos) << result.out;
}

// Follows a whole successful run: exit status, silent stderr, then the files read back as PNGs.
TEST_F(RenderToolTest, RendersFramesAndSheetThroughThePlugin) {
    const RunResult result =
        run(sample() + " -o " + quoted(path("frames")) + " --size 48x32 --frames 3 --fast" +
            " --param \"Tile Color=Blue\" --param \"Beat Flip=on\" --sheet " +
            quoted(path("sheet.png")));
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
    std::string error;
    for (const char* name : {"frame_00000.png", "frame_00001.png", "frame_00002.png"}) {
        const auto frame = loadPng(path("frames/") + name, error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->width, 48);
        EXPECT_EQ(frame->height, 32);
    }
    // Numbering starts at 0, so three frames end at 00002 and a file 00003 would mean one too
    // many.
    EXPECT_FALSE(std::filesystem::exists(path("frames/frame_00003.png")));
    const auto sheet = loadPng(path("sheet.png"), error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_GT(sheet->width, sheet->height); // three thumbnails in one row
}

} // namespace
} // namespace host
