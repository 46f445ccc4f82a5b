// Covers: host/render/output/output_checks.cpp, written_files.cpp, staged_output.cpp,
//   host/render/interrupt.cpp (the built tool).
// quillo-render among a user's files: it never writes over the input or one
// of its own outputs, replaces what is already there only when told to (-y,
// or a yes at a terminal), and a refused, failed or interrupted run leaves
// every file as it was and nothing of its own.
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"
#include "tool_output.h"

#if !defined(_WIN32)
#include "tool_process.h"
#endif

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::RunResult;

constexpr int kEarlierFrames = 10;
constexpr int kEarlierMasks = 5;

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small picture of its own colour, so that each old frame differs.
Image swatch(int shade) {
    Image image(8, 8);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = static_cast<std::uint8_t>(shade * 20);
        image.rgba[i + 1] = 90;
        image.rgba[i + 2] = 200;
        image.rgba[i + 3] = 255;
    }
    return image;
}

// A user's folder: the input, a picture and a sheet of their own, the frames
// and masks of an earlier run beside files of other names, and a folder of
// something else.
class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::makeTempDir("files");
        fs::copy_file(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", path("in.png"));
        std::ofstream(path("out.png"), std::ios::binary) << "the user's own picture";
        std::ofstream(path("sheet.png"), std::ios::binary) << "the user's own sheet";
        fs::create_directories(path("frames"));
        fs::create_directories(path("masks"));
        fs::create_directories(path("D"));
        std::string error;
        for (int i = 0; i < kEarlierFrames; ++i) {
            const std::string name = "frames/frame_0000" + std::to_string(i) + ".png";
            ASSERT_TRUE(savePng(path(name), swatch(i), error)) << error;
        }
        for (int i = 0; i < kEarlierMasks; ++i) {
            const std::string name = "masks/mask_0000" + std::to_string(i) + ".png";
            ASSERT_TRUE(savePng(path(name), swatch(i), error)) << error;
        }
        for (const char* other : {"frames/notes.txt", "frames/frame_00000.png.bak",
                                  "frames/frame_12.png", "masks/readme.txt", "D/keep.txt"}) {
            std::ofstream(path(other), std::ios::binary) << "kept: " << other;
        }
#if !defined(_WIN32)
        // Other names of the input.
        fs::create_hard_link(path("in.png"), path("hard.png"));
        fs::create_symlink("in.png", path("soft.png"));
        fs::create_directories(path("linked"));
        fs::create_hard_link(path("in.png"), path("linked/frame_00000.png"));
#endif
    }
    void TearDown() override {
        testing::removeTempDir(dir_);
    }

    std::string path(const std::string& name) const {
        return dir_ + "/" + name;
    }
    std::string arg(const std::string& name) const {
        return quoted(path(name));
    }

    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    // Every file and folder by name ("frames/notes.txt" on every system)
    // with a hash of its bytes (folders 0).
    std::map<std::string, std::size_t> snapshot() const {
        std::map<std::string, std::size_t> files;
        for (const std::string& name : testing::filesBesideCapturedOutput(dir_)) {
            files[fs::path(name).generic_string()] =
                fs::is_directory(path(name)) ? 0 : std::hash<std::string>{}(bytesOf(path(name)));
        }
        return files;
    }

    std::string expanded(std::string text) const {
        for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
            text.replace(at, 5, dir_);
        }
        return text;
    }

    std::string dir_;
};

struct RefusalCase {
    const char* label;
    std::string arguments; // {dir} stands for the user's folder
    std::string error;     // the whole line after "quillo-render: "
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.label;
}

class UserFilesRefusalTest : public UserFilesTest,
                             public ::testing::WithParamInterface<RefusalCase> {
protected:
    void expectRefusedLeavingAllAsItWas() {
        const auto before = snapshot();
        const RunResult result =
            run(expanded(GetParam().arguments) + " --size 48x32 --frames 2 --fast");
        EXPECT_EQ(result.status, 2) << result.out;
        EXPECT_EQ(result.err, "quillo-render: " + expanded(GetParam().error) + "\n");
        EXPECT_EQ(snapshot(), before);
    }
};

// Refused before the first write, whatever -y says: no folder is made, no
// hidden temporary is left, no file changes.
TEST_P(UserFilesRefusalTest, ExitsWithStatusTwoOneLineAndEveryFileAsItWas) {
    expectRefusedLeavingAllAsItWas();
}

INSTANTIATE_TEST_SUITE_P(
    OutputIsTheInputOrAnotherOutput, UserFilesRefusalTest,
    ::testing::Values(
        RefusalCase{"OutputIsTheInput", "{dir}/in.png -o {dir}/in.png -y",
                    "-o {dir}/in.png is the same file as the input {dir}/in.png"},
        RefusalCase{"OutputIsTheInputSpelledAnotherWay",
                    "{dir}/in.png -o {dir}/frames/../in.png -y",
                    "-o {dir}/frames/../in.png is the same file as the input {dir}/in.png"},
        RefusalCase{"SheetIsTheInput", "{dir}/in.png -o {dir}/new --sheet {dir}/in.png -y",
                    "--sheet {dir}/in.png is the same file as the input {dir}/in.png"},
        RefusalCase{"InputIsAmongTheFrames", "{dir}/frames/frame_00003.png -o {dir}/frames -y",
                    "the input {dir}/frames/frame_00003.png is one of the numbered files -o "
                    "{dir}/frames writes (frame_%05d.png)"},
        RefusalCase{"InputIsAmongTheMasks",
                    "{dir}/masks/mask_00001.png -o {dir}/new --mask-out {dir}/masks -y",
                    "the input {dir}/masks/mask_00001.png is one of the numbered files "
                    "--mask-out {dir}/masks writes (mask_%05d.png)"},
        RefusalCase{"SheetIsTheOutput", "{dir}/in.png -o {dir}/out.png --sheet {dir}/out.png -y",
                    "--sheet {dir}/out.png is the same file as -o {dir}/out.png"},
        RefusalCase{"SheetIsTheOutputNotMadeYet",
                    "{dir}/in.png -o {dir}/new/x.png --sheet {dir}/new/x.png",
                    "--sheet {dir}/new/x.png is the same file as -o {dir}/new/x.png"},
        RefusalCase{"SheetIsAmongTheFrames",
                    "{dir}/in.png -o {dir}/new/f_%03d.png --sheet {dir}/new/f_007.png",
                    "--sheet {dir}/new/f_007.png is one of the numbered files -o "
                    "{dir}/new/f_%03d.png writes (f_%03d.png)"},
        RefusalCase{"MasksInTheFramesFolder", "{dir}/in.png -o {dir}/D --mask-out {dir}/D -y",
                    "--mask-out {dir}/D and -o {dir}/D write numbered files into the same "
                    "folder: give each its own"},
        RefusalCase{"MasksInAFramesFolderNotMadeYet",
                    "{dir}/in.png -o {dir}/new/f_%03d.png --mask-out {dir}/new/",
                    "--mask-out {dir}/new/ and -o {dir}/new/f_%03d.png write numbered files into "
                    "the same folder: give each its own"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

INSTANTIATE_TEST_SUITE_P(
    OutputsAlreadyThere, UserFilesRefusalTest,
    ::testing::Values(
        RefusalCase{"File", "{dir}/in.png -o {dir}/out.png",
                    "{dir}/out.png already exists; pass -y to overwrite it"},
        RefusalCase{"FileWithNo", "{dir}/in.png -o {dir}/out.png -n",
                    "{dir}/out.png already exists; -n never overwrites"},
        RefusalCase{"Sheet", "{dir}/in.png -o {dir}/new.png --sheet {dir}/sheet.png",
                    "{dir}/sheet.png already exists; pass -y to overwrite it"},
        RefusalCase{"EarlierFrames", "{dir}/in.png -o {dir}/frames",
                    "{dir}/frames already holds 10 files named frame_%05d.png; pass -y to "
                    "replace them"},
        RefusalCase{"EarlierFramesWithNo", "{dir}/in.png -o {dir}/frames/frame_%05d.png -n",
                    "{dir}/frames already holds 10 files named frame_%05d.png; -n never "
                    "overwrites"},
        RefusalCase{"EarlierMasks", "{dir}/in.png -o {dir}/new --mask-out {dir}/masks",
                    "{dir}/masks already holds 5 files named mask_%05d.png; pass -y to "
                    "replace them"},
        RefusalCase{"SheetNotAPngName", "{dir}/in.png -o {dir}/new --sheet {dir}/s.jpg",
                    "--sheet writes a PNG file: give it a name ending in .png, got "
                    "\"{dir}/s.jpg\""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(UserFilesTest, YesOverwritesTheOutputsAndNothingElse) {
    auto expected = snapshot();
    const RunResult result = run(arg("in.png") + " -o " + arg("out.png") + " --sheet " +
                                 arg("sheet.png") + " --size 48x32 --frames 2 --fast -y");
    ASSERT_EQ(result.status, 0) << result.err;
    std::string error;
    const auto picture = loadPng(path("out.png"), error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 48);
    ASSERT_TRUE(loadPng(path("sheet.png"), error)) << error;
    auto after = snapshot();
    EXPECT_NE(after["out.png"], expected["out.png"]);
    expected.erase("out.png");
    expected.erase("sheet.png");
    after.erase("out.png");
    after.erase("sheet.png");
    EXPECT_EQ(after, expected);
}

// The earlier run's frames and masks go, exactly those: names of other
// patterns, other files and longer-padded numbers stay.
TEST_F(UserFilesTest, YesReplacesTheEarlierRunsNumberedFilesOnly) {
    auto before = snapshot();
    const RunResult result = run(arg("in.png") + " -o " + arg("frames") + " --mask-out " +
                                 arg("masks") + " --size 48x32 --frames 3 --fast -y");
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::size_t> expected;
    for (const auto& [name, hash] : before) {
        const bool replaced = (name.rfind("frames/frame_0000", 0) == 0 && name.size() == 22) ||
                              (name.rfind("masks/mask_0000", 0) == 0 && name.size() == 20);
        if (!replaced) {
            expected[name] = hash;
        }
    }
    auto after = snapshot();
    std::string error;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& name : {"frames/frame_0000" + std::to_string(i) + ".png",
                                        "masks/mask_0000" + std::to_string(i) + ".png"}) {
            const auto written = loadPng(path(name), error);
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(written->width, 48) << name;
            after.erase(name);
        }
    }
    EXPECT_EQ(after, expected);
}

TEST_F(UserFilesTest, DevNullDrawsAndWritesNothing) {
    const auto before = snapshot();
    const RunResult result = run(arg("in.png") + " -o /dev/null --size 48x32 --frames 2 --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    EXPECT_NE(result.out.find("wrote 2 frames of 48x32 at 30 fps to /dev/null (discarded)\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UserFilesTest, OneFrameIsCountedAsOne) {
    const RunResult result =
        run(arg("in.png") + " -o " + arg("one.png") + " --size 48x32 --frames 1 --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("wrote 1 frame of 48x32 at 30 fps to " + path("one.png")),
              std::string::npos)
        << result.out;
}

#if !defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    Links, UserFilesRefusalTest,
    ::testing::Values(
        RefusalCase{"HardLinkToTheInput", "{dir}/in.png -o {dir}/hard.png -y",
                    "-o {dir}/hard.png is the same file as the input {dir}/in.png"},
        RefusalCase{"SymbolicLinkToTheInput", "{dir}/in.png -o /dev/null --sheet {dir}/soft.png",
                    "--sheet {dir}/soft.png is the same file as the input {dir}/in.png"},
        RefusalCase{"InputLinkedAmongTheFrames", "{dir}/in.png -o {dir}/linked -y",
                    "the input {dir}/in.png is one of the numbered files -o {dir}/linked writes "
                    "(frame_%05d.png)"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// ffmpeg's way: at a terminal each existing file is asked about in turn,
// and anything but a yes keeps them all; -y and -n ask nothing.
TEST_F(UserFilesTest, AtATerminalEachExistingFileIsAskedAbout) {
    const std::string outQuestion =
        "File '" + path("out.png") + "' already exists. Overwrite? [y/N] ";
    const std::string sheetQuestion =
        "File '" + path("sheet.png") + "' already exists. Overwrite? [y/N] ";
    struct Case {
        const char* label;
        std::string option; // besides the command
        std::vector<std::string> answers;
        std::string err;
        bool overwritten;
    };
    const Case cases[] = {
        {"NoToTheFirst",
         "",
         {"n\n"},
         outQuestion + "quillo-render: " + path("out.png") + " already exists; not overwritten\n",
         false},
        {"NoAnswerAtAll",
         "",
         {"\x04"},
         outQuestion + "\nquillo-render: " + path("out.png") + " already exists; not overwritten\n",
         false},
        {"YesThenNo",
         "",
         {"yes\n", "N\n"},
         outQuestion + sheetQuestion + "quillo-render: " + path("sheet.png") +
             " already exists; not overwritten\n",
         false},
        {"NeverWithN",
         "-n",
         {},
         "quillo-render: " + path("out.png") + " already exists; -n never overwrites\n",
         false},
        {"YesToBoth", "", {"y\n", " Y\n"}, outQuestion + sheetQuestion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = snapshot();
        std::vector<std::string> args = {
            path("in.png"), "-o",    path("out.png"), "--sheet", path("sheet.png"),
            "--size",       "48x32", "--frames",      "2",       "--fast"};
        if (!c.option.empty()) {
            args.push_back(c.option);
        }
        testing::ToolProcess tool(args, dir_, testing::ToolInput::Terminal);
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            ASSERT_TRUE(tool.waitForError("Overwrite? [y/N] ", 60, static_cast<int>(i) + 1))
                << tool.err();
            tool.type(c.answers[i]);
        }
        EXPECT_EQ(tool.wait(120), c.overwritten ? 0 : 2) << tool.out();
        EXPECT_EQ(tool.err(), c.err);
        auto after = snapshot();
        if (c.overwritten) {
            std::string error;
            ASSERT_TRUE(loadPng(path("out.png"), error)) << error;
            ASSERT_TRUE(loadPng(path("sheet.png"), error)) << error;
            after["out.png"] = before.at("out.png");
            after["sheet.png"] = before.at("sheet.png");
        }
        EXPECT_EQ(after, before);
    }
}

// Frames staged so far in the hidden folder a numbered output is written to.
int stagedFrames(const std::string& folder) {
    int count = 0;
    std::error_code failure;
    for (const auto& entry : fs::directory_iterator(folder, failure)) {
        if (entry.path().filename().string().rfind(".frames.quillo-render-", 0) == 0) {
            for (auto inside = fs::directory_iterator(entry.path(), failure);
                 !failure && inside != fs::directory_iterator(); inside.increment(failure)) {
                ++count;
            }
        }
    }
    return count;
}

class UserFilesSignalTest : public UserFilesTest, public ::testing::WithParamInterface<int> {};

// Ctrl-C, a kill and a closed terminal alike, midway through replacing an
// earlier run's frames: the earlier frames stay, nothing hidden is left.
TEST_P(UserFilesSignalTest, EndsTheRunLeavingEveryFileAsItWas) {
    const auto before = snapshot();
    testing::ToolProcess tool({path("in.png"), "-o", path("frames"), "--mask-out", path("masks"),
                               "-y", "--size", "64x48", "--frames", "900"},
                              dir_);
    // Well inside its loop, however busy the machine: two frames staged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (stagedFrames(path("frames")) < 2 && tool.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(stagedFrames(path("frames")), 2) << tool.err();
    tool.signal(GetParam());
    EXPECT_EQ(tool.wait(60), 130) << tool.err();
    EXPECT_EQ(tool.err(), "quillo-render: interrupted; nothing written\n");
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, UserFilesSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& caseInfo) {
                             return std::string(caseInfo.param == SIGINT    ? "CtrlC"
                                                : caseInfo.param == SIGTERM ? "Terminate"
                                                                            : "HangUp");
                         });

// A disk that fills midway (a file size limit here): the one line names the
// file the user asked for, never its hidden temporary, and nothing is left.
TEST_F(UserFilesTest, AFailedWriteNamesTheUsersFile) {
    const std::string launcher = QUILLO_RENDER_LAUNCHER;
    for (const auto& [output, named] :
         {std::pair<std::string, std::string>{"new/frames", path("new/frames/frame_")},
          std::pair<std::string, std::string>{"new.png", path("new.png") + ": "}}) {
        SCOPED_TRACE(output);
        const auto before = snapshot();
        // Ignored, the size limit fails the write instead of killing the tool.
        std::ostringstream command;
        command << "sh -c "
                << testing::quoted("trap '' XFSZ; ulimit -f 4; exec " + launcher + " '" +
                                   QUILLO_RENDER_PATH + "' in.png -o " + path(output) +
                                   " --frames 30 --fast -q")
                << " </dev/null >" << arg(testing::kCapturedOut) << " 2>"
                << arg(testing::kCapturedErr);
        const int raw =
            std::system(("cd " + testing::quoted(dir_) + " && " + command.str()).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        const std::string err = testing::readText(path(testing::kCapturedErr));
        EXPECT_EQ(WEXITSTATUS(raw), 2) << err;
        EXPECT_EQ(err.rfind("quillo-render: cannot write " + named, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(err.find(".quillo-render-"), std::string::npos) << err;
        EXPECT_EQ(snapshot(), before);
    }
}
#endif

} // namespace
} // namespace host
