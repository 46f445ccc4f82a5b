// Covers: host/render/output/queued_sink.cpp, file_run/render_loop.cpp (the built tool).
// Supports: output/video_encoder.cpp, output/staged_output.cpp.
// A video is converted and encoded on the tool's writer thread while the
// next frame is drawn: Ctrl-C, SIGTERM or SIGHUP midway through replacing an
// earlier video, and a disk that fills, still end the run with their one
// line and leave every file as it was, with nothing hidden left behind.
#include "png_test_files.h"
#include "render_tool_runner.h"
#include "tool_output.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/wait.h>

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr char kEarlierVideo[] = "the user's earlier video";

class VideoWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::makeTempDir("writer");
        fs::copy_file(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", path("in.png"));
        std::ofstream(path("out.mp4"), std::ios::binary) << kEarlierVideo;
    }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Every file beside the tool's captured output, with a hash of its bytes.
    std::map<std::string, std::size_t> snapshot() const {
        std::map<std::string, std::size_t> files;
        for (const std::string& name : testing::filesBesideCapturedOutput(dir_)) {
            std::ifstream in(path(name), std::ios::binary);
            files[name] = std::hash<std::string>{}(
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        }
        return files;
    }

    std::string dir_;
};

class VideoWriterSignalTest : public VideoWriterTest, public ::testing::WithParamInterface<int> {};

TEST_P(VideoWriterSignalTest, MidwayLeavesTheEarlierVideoAndNothingHidden) {
    const auto before = snapshot();
    testing::ToolProcess tool(
        {path("in.png"), "-o", path("out.mp4"), "-y", "--size", "320x240", "--frames", "900"},
        dir_);
    // A tenth of the way: frames have gone through the writer to the encoder.
    ASSERT_TRUE(tool.waitForOutput("90/900 frames", 120)) << tool.err();
    tool.signal(GetParam());
    EXPECT_EQ(tool.wait(60), 130) << tool.err();
    EXPECT_EQ(tool.err(), "quillo-render: interrupted; nothing written\n");
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, VideoWriterSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& caseInfo) {
                             return std::string(caseInfo.param == SIGINT    ? "CtrlC"
                                                : caseInfo.param == SIGTERM ? "Terminate"
                                                                            : "HangUp");
                         });

// A file size limit stands in for the full disk; ignored, it fails the
// write instead of killing the tool.
TEST_F(VideoWriterTest, AFullDiskEndsTheRunWithItsOneLine) {
    const auto before = snapshot();
    const std::string launcher = QUILLO_RENDER_LAUNCHER;
    const std::string command =
        "cd " + testing::quoted(dir_) + " && sh -c " +
        testing::quoted("trap '' XFSZ; ulimit -f 16; exec " + launcher + " '" + QUILLO_RENDER_PATH +
                        "' in.png -o out.mp4 -y --size 320x240 " + "--frames 120 --fast -q") +
        " </dev/null >" + testing::kCapturedOut + " 2>" + testing::kCapturedErr;
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string err = testing::readText(path(testing::kCapturedErr));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << err;
    EXPECT_EQ(err, "quillo-render: cannot write out.mp4: File too large\n");
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace host
