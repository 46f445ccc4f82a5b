// Covers: host/render/render_main.cpp, render_run.cpp, run_setup.cpp, plugin_stage.cpp,
//   parameter_help.cpp, file_run/file_run.cpp, output/png_sinks.cpp (the built tool).
// quillo-render run as a user would run it: exit status and messages.
#include "astronaut_spots.h"
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace host {
namespace {

using testing::quoted;
using testing::RunResult;

// Runs the built quillo-render in a shell and judges it by exit status, captured messages and the
// files it writes. The fixture gives a test its own scratch directory; path(), sample() and
// quoted() build the command line, and run() hands it to the shared runner and returns status,
// stdout and stderr. Parameterized suites on top of the fixture cover refused command lines,
// --param values and stills, and the plain tests cover a picture without a person, the help text
// and a full render with a sheet. The tool is a separate process, so nothing inside it can be
// inspected from here.
class RenderToolTest : public ::testing::Test {
protected:
    // dir_ has to be set before path() or run() is called, because both build on it.
    void SetUp() override { dir_ = testing::makeTempDir("render"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    // The result is unquoted, ready for file calls in the test itself; wrap it in quoted() before
    // it goes on a command line.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The capture files live in dir_ too and a second run overwrites them. An earlier RunResult
    // stays valid because it holds the text, not the files.
    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    // Already quoted, so it goes on a command line as it is; a second pair of quotes would break
    // the argument.
    std::string sample() const { return testing::quotedSample(); }

    std::string dir_;
};

// One command line the tool must refuse. messagePart only has to occur somewhere in stderr, so it
// holds the telling part of the message and not its full wording.
struct ErrorCase {
    // Also becomes the test name's suffix, so it must be unique in the suite and made of letters,
    // digits or underscores.
    const char* label;
    std::string arguments; // {dir} stands for the test's directory, {sample} for the sample image
    const char* messagePart;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.label;
}

class RenderToolErrorTest : public RenderToolTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

// Fills in the placeholders of an ErrorCase. The directory goes in bare and the sample already
// quoted, so "{sample} -o {dir}/out" turns into a quoted picture path followed by an unquoted
// output path; the directory's own path therefore must not contain spaces.
std::string expand(std::string text, const std::string& dir, const std::string& sample) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir},
                                     std::pair<std::string, std::string>{"{sample}", sample}}) {
        // The search starts again from the front after a replacement, so it ends only because a
        // value does not contain its own placeholder.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST_P(RenderToolErrorTest, ExitsWithStatusTwoAndOneClearLine) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream(path("not-a-picture.png")) << "plain text";
    // A regular file where some cases want a folder: nothing can be created below a-file, which
    // makes those outputs unwritable without touching permissions.
    std::ofstream(path("a-file")) << "in the way";
    const RunResult result = run(expand(GetParam().arguments, dir_, sample()));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(GetParam().messagePart), std::string::npos) << result.err;
    // Must stop here on empty output. For an empty string find() gives npos and size() - 1 wraps
    // round to the same value, so the one-line check below would pass.
    ASSERT_FALSE(result.err.empty());
    // The first newline has to be the last character: "abc\n" finds it at 3 and its size less one
    // is 3, while a second line would leave the first newline further forward.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line:\n"
                                                            << result.err;
}

// The parameter cases look for part of the list of accepted names or values, so a refusal must
// tell the user what would have worked. Changing the plugin's parameter names, their order or
// their ranges means changing these texts too.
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
        ErrorCase{"BadNumber", "{sample} -o {dir}/out --fast --param \"Mix=150\"",
                  "Mix takes 0 to 100 %, not \"150\""},
        ErrorCase{"BadSize", "{sample} -o {dir}/out --size 12", "--size"},
        ErrorCase{"UnwritableMaskDir",
                  "{sample} -o {dir}/out --mask-out {dir}/a-file/masks --fast --frames 1",
                  "mask directory"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// The assignment is put between double quotes on the command line, so it may hold spaces but no
// double quote. The refusal is the whole message after the program's name, without the newline.
struct ParamCase {
    std::string assignment;
    std::string refusal; // empty: taken
};

// This suite has no name generator, so its cases are only numbered; the assignment printed here is
// what tells a failing one from the rest.
void PrintTo(const ParamCase& c, std::ostream* out) {
    *out << c.assignment;
}

class RenderToolParamTest : public RenderToolTest,
                            public ::testing::WithParamInterface<ParamCase> {};

// --param takes a slider's value as the plugin displays it, or the host
// value written with a decimal point or after '='; a refusal is one line
// with the range in the display's units.
TEST_P(RenderToolParamTest, TakesValuesAsTheHostShowsThem) {
    const RunResult result =
        run(sample() + " -o " + quoted(path("out.png")) +
            " --size 32x32 --frames 1 --fast --param \"" + GetParam().assignment + "\"");
    if (GetParam().refusal.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;
        return;
    }
    EXPECT_EQ(result.status, 2);
    // Compares the whole of stderr, so an additional warning or a changed word fails as well.
    EXPECT_EQ(result.err, "quillo-render: " + GetParam().refusal + "\n");
    // A refused value must be noticed before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(path("out.png")));
}

// Shared ending of the slider refusals below, except the one for "3.2", which explains the decimal
// point instead.
const std::string kHostValueHint =
    " (or a host value from 0 to 1 with a decimal point or after '=': \"0.45\", \"=1\")";

// The spelling decides the scale. "Tile Size=130" is in pixels, while "Tile Size=0.45" and "Tile
// Size==0.45" are host values. "Flip Speed=3.2 /s" is taken because the unit marks a displayed
// value, but a bare "3.2" counts as a host value above 1 and is refused. In "Grid Lines==1.5" the
// value is "=1.5", out of range for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolParamTest,
    ::testing::Values(
        ParamCase{"Tile Size=130", ""}, ParamCase{"Tile Size=130 px", ""},
        ParamCase{"Show=50%", ""}, ParamCase{"Show=85 %", ""}, ParamCase{"Flip Speed=3.2 /s", ""},
        ParamCase{"Grid Lines=4 px", ""}, ParamCase{"Threshold=45", ""},
        ParamCase{"Tile Size==0.45", ""}, ParamCase{"Tile Size=0.45", ""},
        ParamCase{"Tile Color=Blue", ""}, ParamCase{"Person=AI Person", ""},
        ParamCase{"Beat Flip=on", ""}, ParamCase{"Negative=off", ""},
        ParamCase{"Tile Size=300", "Tile Size takes 40 to 240 px, not \"300\"" + kHostValueHint},
        ParamCase{"Show=50 px", "Show takes 0 to 100 %, not \"50 px\"" + kHostValueHint},
        ParamCase{"Flip Speed=3.2",
                  "Flip Speed takes 0.0 to 8.0 /s, not \"3.2\": a number with a decimal point is "
                  "a host value from 0 to 1 (write \"3.2 /s\" for the value shown)"},
        ParamCase{"Grid Lines==1.5",
                  "Grid Lines takes 0.0 to 8.0 px, not \"=1.5\"" + kHostValueHint},
        ParamCase{"Tile Color=Purple",
                  "bad value \"Purple\" for \"Tile Color\"; valid: Red, Blue, Black, Yellow, "
                  "Green (or their index)"},
        ParamCase{"Beat Flip=maybe",
                  "bad value \"maybe\" for \"Beat Flip\"; valid: on, off, true, false, 1, 0"}));

class RenderToolStillTest : public RenderToolTest,
                            public ::testing::WithParamInterface<const char*> {};

// A still's first frame waits for the analysis, so even a one-frame render
// shows the performer (before, it showed only tiles).
TEST_P(RenderToolStillTest, ShowsThePerformerFromTheFirstFrame) {
    // The constant is appended directly after the options, so it has to begin with a space of its
    // own.
    const RunResult result = run(sample() + " -o " + quoted(path("one.png")) + " " + GetParam() +
                                 testing::kEveryTileShowsThePerformer);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    // Exit status 0 does not prove a performer was found: a still without one also succeeds and
    // only leaves a note on stdout.
    EXPECT_EQ(result.out.find("showed no performer"), std::string::npos) << result.out;
    std::string error;
    const auto frame = loadPng(path("one.png"), error);
    ASSERT_TRUE(frame) << error;
    testing::expectAstronautShown(*frame, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderToolStillTest,
                         ::testing::Values("--frames 1", "--fast --frames 3", "--fast --frames 1"));

// A picture the analysis finds nobody in is waited for only so long, and
// the run says so in one line.
TEST_F(RenderToolTest, StillWithoutAPersonWaitsABoundedTimeAndSaysSo) {
    Image grey(64, 48);
    // Sets every byte to 128, alpha included, so the picture is uniform and has no figure in it.
    std::fill(grey.rgba.begin(), grey.rgba.end(), std::uint8_t{128});
    std::string error;
    ASSERT_TRUE(savePng(path("grey.png"), grey, error)) << error;
    // A steady clock is not moved by changes to the system time. The span covers the whole
    // process, start-up included, and not just the wait for the analysis.
    const auto begin = std::chrono::steady_clock::now();
    const RunResult result =
        run(quoted(path("grey.png")) + " -o " + quoted(path("one.png")) + " --frames 1");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_EQ(result.status, 0) << result.err;
    const auto note = result.out.find("note: the still's first frame was fed to the plugin for ");
    ASSERT_NE(note, std::string::npos) << result.out;
    // Searching from the note's position requires this ending to come after its beginning, while
    // the number of seconds between them stays open.
    EXPECT_NE(result.out.find(" s and its person analysis showed no performer; the frames show "
                              "none\n",
                              note),
              std::string::npos)
        << result.out;
    EXPECT_LT(seconds, 60.0) << "the wait is bounded";
    EXPECT_TRUE(std::filesystem::exists(path("one.png")));
}

TEST_F(RenderToolTest, HelpPrintsUsage) {
    const RunResult result = run("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: quillo-render"), std::string::npos) << result.out;
    // The parameters as the module lists them, the sliders' ranges as an
    // instance displays them.
    for (const char* line :
         {"\n  Tile Size    40 to 240 px\n", "\n  Flip Speed   0.0 to 8.0 /s\n",
          "\n  Beat Flip    on, off\n", "\n  Tile Color   Red, Blue, Black, Yellow, Green\n",
          "\n  Person       Auto, AI Person, Input Alpha, Whole Frame\n"}) {
        // The expected texts start and end with a newline, so a match is a complete line, column
        // spacing included.
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
}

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
