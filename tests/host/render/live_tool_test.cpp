// Covers: host/render/live/live_run.cpp, host/render/input/live_capture.cpp,
//   host/render/output/raw_video_sink.cpp, host/render/device_errors.cpp (the built tool).
// quillo-render with live inputs and device outputs, run as a user runs it:
// a libavfilter source stands in for the camera; device paths that are not
// cameras or output devices give one line and status 2.
#include "png_test_files.h"
#include "render_tool_runner.h"
#include "test_video.h"
#include "tool_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace host {
namespace {

using testing::quoted;
using testing::RunResult;

// Runs the built tool through a shell on live sources and checks its exit status, its messages and
// the files it leaves. The fixture gives each test its own directory, which takes the outputs and
// the captured streams and is removed afterwards. Successful runs are judged by reading the video
// back, refusals by their exact error line and an empty listing. The interrupt test starts the
// tool from its own script, because it has to signal a process that is still running.
constexpr char kLiveSource[] = "lavfi:testsrc2=size=96x64:rate=10";

class LiveToolTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("live"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The quoted form is for command lines. Reading a file or matching a message takes the plain
    // path.
    std::string arg(const std::string& name) const { return quoted(path(name)); }

    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    // Leaves out the files holding the tool's captured output, so an empty set means the tool
    // itself wrote nothing.
    std::set<std::string> listing() const { return testing::filesBesideCapturedOutput(dir_); }

    std::string dir_;
};

TEST_F(LiveToolTest, LiveSourceIntoAVideoAtItsOwnSizeAndRate) {
    // No size or rate is given, so the video has to take both from the source.
    const RunResult result =
        run(quoted(kLiveSource) + " -o " + arg("out.mp4") + " --frames 6 --fast");
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_NE(result.out.find("wrote 6 frames of 96x64 at 10 fps to " + path("out.mp4")),
              std::string::npos)
        << result.out;
    std::string error;
    const auto facts = testing::readVideoFacts(path("out.mp4"), error);
    ASSERT_TRUE(facts) << error;
    EXPECT_EQ(facts->width, 96);
    EXPECT_EQ(facts->height, 64);
    EXPECT_EQ(facts->frames, 6);
    EXPECT_NEAR(facts->fps, 10.0, 0.01);
}

TEST_F(LiveToolTest, SecondsBoundALiveRunAtTheSourcesPace) {
    const RunResult result = run(quoted(kLiveSource) + " -o " + arg("out.mp4") + " --seconds 0.5");
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    std::string error;
    const auto facts = testing::readVideoFacts(path("out.mp4"), error);
    ASSERT_TRUE(facts) << error;
    // 0.5 s at the source's 10 fps.
    EXPECT_EQ(facts->frames, 5);
    // Bounded runs need no word about Ctrl-C.
    EXPECT_EQ(result.out.find("Ctrl-C"), std::string::npos) << result.out;
}

struct RefusalCase {
    std::string arguments; // {dir} stands for the test's directory
    std::string error;     // likewise
};

std::string expanded(std::string text, const std::string& dir) {
    // Each pass searches from the start again, so the loop ends only if the directory's own name
    // does not contain the placeholder. The 5 is the placeholder's length.
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
        text.replace(at, 5, dir);
    }
    return text;
}

TEST_F(LiveToolTest, RefusalsAreOneLineWithStatusTwoAndWriteNothing) {
    // The quotes are for the shell. The tool sees the name without them, and so do the expected
    // messages.
    const std::string source = "\"lavfi:testsrc2=size=96x64:rate=10\"";
    // clip.mp4 is never created, so its case also shows that the camera options are refused before
    // a missing file is noticed.
    std::vector<RefusalCase> cases = {
        {source + " --camera-size 320x240 -o \"{dir}/o.mp4\"",
         "test source lavfi:testsrc2=size=96x64:rate=10 does not offer 320x240 (it gives 96x64)"},
        {source + " --camera-fps 30 -o \"{dir}/o.mp4\"",
         "test source lavfi:testsrc2=size=96x64:rate=10 does not offer 30 fps (it gives 10 fps)"},
        {"\"{dir}/clip.mp4\" --camera-fps 30 -o \"{dir}/o.mp4\"",
         "--camera-size and --camera-fps ask a camera for a mode, and \"{dir}/clip.mp4\" is not "
         "a camera"},
    };
#if defined(__linux__)
    const std::vector<RefusalCase> devices = {
        {"/dev/video-quillo-absent -o \"{dir}/o.mp4\"",
         "camera /dev/video-quillo-absent: no such device"},
        {"/dev/null --camera-size 640x480 -o \"{dir}/o.mp4\"",
         "camera /dev/null: not a V4L2 device"},
        {source + " -o /dev/video-quillo-absent",
         "virtual camera /dev/video-quillo-absent: no such device (make one with v4l2loopback, "
         "see the README)"},
        {source + " -o /dev/zero", "virtual camera /dev/zero: not a V4L2 device"},
    };
    cases.insert(cases.end(), devices.begin(), devices.end());
#endif
    for (const RefusalCase& c : cases) {
        const std::string arguments = expanded(c.arguments, dir_);
        SCOPED_TRACE(arguments);
        const RunResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << result.err << result.out;
        // Comparing the whole stream shows that there is one line and nothing after it.
        EXPECT_EQ(result.err, "quillo-render: " + expanded(c.error, dir_) + "\n");
        // Not even a partial or temporary output may remain after a refusal.
        EXPECT_TRUE(listing().empty());
    }
}

#if defined(__linux__)
// Ctrl-C is how a live run without --seconds stops: the video is finished
// and moved into place, every slot of the source's time is in it, nothing is
// left behind.
TEST_F(LiveToolTest, CtrlCEndsALiveRunAndKeepsAFinishedVideo) {
    // A command to run the tool under, or empty to start it directly.
    const std::string launcher = QUILLO_RENDER_LAUNCHER;
    // Interrupted once three frames' masks are written, so the tool is
    // well inside its loop whatever the machine's load.
    std::ostringstream script;
    // The tool runs in the background with its process id kept in pid. The loop looks for mask
    // files under their temporary name up to 600 times, 0.05 s apart, so it gives up after at
    // least 30 s and interrupts anyway. The final wait makes the tool's exit status the status of
    // the script.
    script << (launcher.empty() ? "" : launcher + " ") << quoted(QUILLO_RENDER_PATH) << " "
           << quoted(kLiveSource) << " -o " << arg("out.mp4") << " --mask-out " << arg("masks")
           << " >" << arg(testing::kCapturedOut) << " 2>" << arg(testing::kCapturedErr)
           << " & pid=$!; "
           << "for i in $(seq 600); do "
           << "[ \"$(ls " << arg("masks")
           << "/.frames.*.tmp 2>/dev/null | wc -l)\" -ge 3 ] && break; "
           << "sleep 0.05; done; kill -INT $pid; wait $pid";
    // Kept in a file so the script needs no second layer of quoting. The temporary stream closes
    // at the end of this statement, so the text is complete before sh reads it.
    std::ofstream(path("interrupt.sh")) << script.str() << '\n';
    const int raw = std::system(("sh " + arg("interrupt.sh")).c_str());
    // The exit status below has a meaning only if the shell ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string out = testing::readText(path(testing::kCapturedOut));
    const std::string err = testing::readText(path(testing::kCapturedErr));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << err << out;
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_NE(out.find("note: a live input runs until Ctrl-C"), std::string::npos) << out;

    std::string error;
    const auto facts = testing::readVideoFacts(path("out.mp4"), error);
    ASSERT_TRUE(facts) << error;
    EXPECT_GE(facts->frames, 3);
    long long masks = 0;
    // Only finished masks may be here. A leftover temporary entry would fail the extension check.
    for (const auto& entry : std::filesystem::directory_iterator(path("masks"))) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
        ++masks;
    }
    // Masks are drawn frames; slots missed while drawing repeat a picture.
    long long repeated = 0;
    // Finds the end of the note, goes back to its "note: " and skips those 6 characters to read
    // the number, so "note: 2 frames repeat the one before" gives 2. Without the note the count
    // stays 0, and a note that is printed must state more than 0.
    if (const auto tail = out.find(" frames repeat the one before"); tail != std::string::npos) {
        const auto note = out.rfind("note: ", tail);
        std::istringstream(out.substr(note + 6)) >> repeated;
        EXPECT_GT(repeated, 0);
    }
    // Each video frame is either drawn, with a mask, or a repeat: 5 masks and 2 repeats make 7
    // frames.
    EXPECT_EQ(masks + repeated, facts->frames);
    EXPECT_NE(out.find("wrote " + std::to_string(facts->frames) + " frames"), std::string::npos)
        << out;
    for (const std::string& name : listing()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    EXPECT_TRUE(listing().count("out.mp4"));
}
#endif

} // namespace
} // namespace host
