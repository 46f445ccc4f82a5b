// Covers: host/render/input/video_decoder.cpp, stream_decoder.cpp, png_still.cpp,
//   output/video_encoder.cpp, file_run/render_loop.cpp, file_run/run_summary.cpp (the built tool).
// quillo-render end to end on small inputs made here: videos and stills in,
// MP4, numbered PNG files and single PNG out; errors leave nothing behind.
#include "astronaut_spots.h"
#include "host/image_io.h"
#include "png_test_files.h"
#include "render_tool_runner.h"
#include "test_video.h"
#include "tool_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace host {
namespace {

using testing::quoted;
using testing::RunResult;

// Renders small clips and pictures with the built quillo-render and reads the results back to
// check them. SetUp writes clip.avi into a fresh scratch directory, tests add further inputs where
// they need them, and run() starts the tool through the shared runner. What comes out is then
// checked through facts() for videos, loadPng() for pictures and listing() for the set of files
// left in the directory. Parameterized suites cover output sizes and rates and refused command
// lines; the single tests cover delayed frames, sound, stills, damaged inputs, numbered files,
// messages and protection of the input.
class RenderVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::makeTempDir("video");
        std::string error;
        // The empty braces take the writer's defaults, and the expected sizes and counts in this
        // file depend on them. A failed assertion in SetUp keeps the test body from running
        // without its input.
        ASSERT_TRUE(testing::writeSyntheticVideo(path("clip.avi"), {}, error)) << error;
    }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // For command lines; path() is the unquoted form for file calls made by the test itself.
    std::string arg(const std::string& name) const { return quoted(path(name)); }

    RunResult run(const std::string& arguments) const {
        return testing::runRenderTool(arguments, dir_);
    }

    testing::VideoFacts facts(const std::string& name) const {
        std::string error;
        const auto read = testing::readVideoFacts(path(name), error);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded
        // here and default facts are returned, so the caller carries on without dereferencing an
        // empty result.
        EXPECT_TRUE(read) << error;
        return read ? *read : testing::VideoFacts{};
    }

    // Leaves out the runner's own capture files. They first appear during a run, so with them a
    // listing taken before it could not equal one taken after.
    std::set<std::string> listing() const { return testing::filesBesideCapturedOutput(dir_); }

    std::string dir_;
};

// Options added to a render of clip.avi, and what the written video must then report about itself.
struct VideoCase {
    // Also the test name's suffix, so it must be unique in the suite and a valid identifier part.
    const char* label;
    std::string options;
    int width;
    int height;
    long long frames;
    double fps;
};

void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.label;
}

class RenderVideoOutputTest : public RenderVideoTest,
                              public ::testing::WithParamInterface<VideoCase> {};

// The input is 6 frames of 64x48 at 10 fps.
TEST_P(RenderVideoOutputTest, WritesTheFramesAtTheSizeAndRate) {
    const RunResult result =
        run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fast " + GetParam().options);
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
    const testing::VideoFacts out = facts("out.mp4");
    EXPECT_EQ(out.width, GetParam().width);
    EXPECT_EQ(out.height, GetParam().height);
    EXPECT_EQ(out.frames, GetParam().frames);
    // The rate is a floating-point number worked out from the file, so it is compared with a
    // tolerance; the frame count is exact.
    EXPECT_NEAR(out.fps, GetParam().fps, 1e-3);
    EXPECT_EQ(out.codec, "h264");
    // The summary has to agree with the count read back from the file, not just with what was
    // asked for.
    EXPECT_NE(result.out.find("wrote " + std::to_string(GetParam().frames) + " frames"),
              std::string::npos)
        << result.out;
}

// The clip lasts 0.6 s. At 20 fps that makes 12 frames, so pictures repeat; at 5 fps it makes 3,
// so some are dropped. A limit of 0.3 s at 10 fps gives 3 frames, and a limit of 50 still gives 6
// because the input ends first. 33x25 is rounded down to 32x24, not up.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderVideoOutputTest,
    ::testing::Values(VideoCase{"KeepsSizeAndRate", "", 64, 48, 6, 10.0},
                      VideoCase{"NewSize", "--size 32x24", 32, 24, 6, 10.0},
                      VideoCase{"OddSizeMadeEven", "--size 33x25", 32, 24, 6, 10.0},
                      VideoCase{"DoubleRateRepeatsFrames", "--fps 20", 64, 48, 12, 20.0},
                      VideoCase{"HalfRateDropsFrames", "--fps 5", 64, 48, 3, 5.0},
                      VideoCase{"FrameLimit", "--frames 4", 64, 48, 4, 10.0},
                      VideoCase{"SecondsLimit", "--seconds 0.3", 64, 48, 3, 10.0},
                      VideoCase{"LimitBeyondTheEnd", "--frames 50", 64, 48, 6, 10.0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// Encoders that hold frames back (B-frames) must be drained.
TEST_F(RenderVideoTest, H264InputWithDelayedFramesLosesNone) {
    std::string error;
    // The values are width, height, frame count, rate and encoder name, by position.
    ASSERT_TRUE(
        testing::writeSyntheticVideo(path("delayed.mp4"), {64, 48, 9, 25, "libx264"}, error))
        << error;
    const RunResult result = run(arg("delayed.mp4") + " -o " + arg("out.mp4") + " --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    // If the frames still held at the end of the input were not fetched, the count would fall
    // short of 9.
    EXPECT_EQ(facts("out.mp4").frames, 9);
    EXPECT_NEAR(facts("out.mp4").fps, 25.0, 1e-3);
}

TEST_F(RenderVideoTest, SoundIsDropped) {
    std::string error;
    // The last value, true, adds a sound track to the input.
    ASSERT_TRUE(
        testing::writeSyntheticVideo(path("talk.mkv"), {64, 48, 5, 10, "mpeg4", true}, error))
        << error;
    // Makes sure the input really has sound; otherwise finding none in the output would prove
    // nothing.
    ASSERT_EQ(facts("talk.mkv").audioStreams, 1);
    const RunResult result = run(arg("talk.mkv") + " -o " + arg("out.mp4") + " --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(facts("out.mp4").audioStreams, 0);
    EXPECT_EQ(facts("out.mp4").frames, 5);
}

TEST_F(RenderVideoTest, StillBecomesAClipOfTheGivenSeconds) {
    // A still has no length or rate of its own, so the options decide both: 0.5 s at 12 fps is 6
    // frames.
    const RunResult result = run(testing::quotedSample() + " -o " + arg("still.mp4") +
                                 " --size 64x64 --fps 12 --seconds 0.5 --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    const testing::VideoFacts out = facts("still.mp4");
    EXPECT_EQ(out.frames, 6);
    EXPECT_EQ(out.width, 64);
    EXPECT_NEAR(out.fps, 12.0, 1e-3);
}

TEST_F(RenderVideoTest, JpegStillIsRead) {
    std::string error;
    ASSERT_TRUE(testing::writeSyntheticJpeg(path("photo.jpg"), 40, 30, error)) << error;
    // An output name without an extension is taken as a folder for numbered frames. Without --size
    // the frames keep the picture's 40x30.
    const RunResult result = run(arg("photo.jpg") + " -o " + arg("frames") + " --frames 2 --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    // The second of the two frames, as numbering starts at 0.
    const auto frame = loadPng(path("frames/frame_00001.png"), error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width, 40);
    EXPECT_EQ(frame->height, 30);
    EXPECT_FALSE(std::filesystem::exists(path("frames/frame_00002.png")));
}

// A GIF of one picture is a still, as a PNG or a JPEG is: a clip of the
// default length whose first frame already shows the performer.
TEST_F(RenderVideoTest, OnePictureGifIsAStillShowingThePerformer) {
    std::string error;
    const auto photo = loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    ASSERT_TRUE(photo) << error;
    ASSERT_TRUE(testing::writeGreyGif(path("photo.gif"), *photo, error)) << error;
    // The constant follows "--frames 1" directly and must bring its own leading space.
    const RunResult one = run(arg("photo.gif") + " -o " + arg("one.png") + " --frames 1" +
                              testing::kEveryTileShowsThePerformer);
    ASSERT_EQ(one.status, 0) << one.err;
    const auto frame = loadPng(path("one.png"), error);
    ASSERT_TRUE(frame) << error;
    testing::expectAstronautShown(*frame, "photo.gif");
    // Neither --frames nor --seconds is given, so the default length applies, which is 120 frames
    // here. The small size and --fast keep that many frames cheap.
    const RunResult clip = run(arg("photo.gif") + " -o " + arg("frames") +
                               " --size 32x32 --fast --param \"Person=Whole Frame\"");
    ASSERT_EQ(clip.status, 0) << clip.err;
    EXPECT_NE(clip.out.find("wrote 120 frames"), std::string::npos) << clip.out;
}

// A file cut off part way: what decodes is rendered, and one line says
// where the input ended and how long the output is.
TEST_F(RenderVideoTest, TruncatedVideoRendersWhatDecodes) {
    std::string error;
    // With the index at the front the shortened file can still be opened. An MP4 that keeps its
    // index at the end would lose it in the cut, and nothing could be decoded.
    ASSERT_TRUE(testing::writeSyntheticVideo(
        path("long.mp4"), {.width = 64, .height = 48, .frames = 60, .fps = 10, .indexFirst = true},
        error))
        << error;
    ASSERT_TRUE(testing::cutFile(path("long.mp4"), 0.6, error)) << error;
    const RunResult result = run(arg("long.mp4") + " -o " + arg("out.mp4") + " --fast");
    ASSERT_EQ(result.status, 0) << result.err << result.out;
    const long long frames = facts("out.mp4").frames;
    // How many frames survive depends on how the encoder spread its bytes, so only a range is
    // fixed: clearly more than a few, yet fewer than the 60 written.
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 60);
    const std::string count = std::to_string(frames);
    // The count comes from the output file, so the message, the summary and the file must agree on
    // one number. The run still exits with 0, because a shortened input is reported but not
    // refused.
    EXPECT_EQ(result.err, "quillo-render: input ends early at frame " + count +
                              " (Invalid data found when processing input): the output has " +
                              count + " frames\n");
    EXPECT_NE(result.out.find("wrote " + count + " frames"), std::string::npos) << result.out;
}

// A JPEG cut in half decodes with its lower part patched up: it is
// rendered, and one line says the picture is incomplete.
TEST_F(RenderVideoTest, CutJpegIsRenderedAndSaysSo) {
    std::string error;
    ASSERT_TRUE(testing::writeSyntheticJpeg(path("whole.jpg"), 160, 120, error)) << error;
    // Cuts a copy, so the same picture is also there undamaged for comparison.
    std::filesystem::copy_file(path("whole.jpg"), path("cut.jpg"));
    ASSERT_TRUE(testing::cutFile(path("cut.jpg"), 0.5, error)) << error;
    const std::string options = " --frames 1 --fast --param \"Person=Whole Frame\"";
    const RunResult whole = run(arg("whole.jpg") + " -o " + arg("whole.png") + options);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The undamaged picture must give no message under the same options. That ties the message
    // checked below to the cut and not to the format or the options.
    EXPECT_TRUE(whole.err.empty()) << whole.err;
    const RunResult cut = run(arg("cut.jpg") + " -o " + arg("cut.png") + options);
    ASSERT_EQ(cut.status, 0) << cut.err;
    const std::string start = "quillo-render: input picture is cut short or damaged (";
    const std::string end = "): it is rendered as far as it decodes\n";
    // rfind() with position 0 can only match at the very start, so this is a "starts with" test.
    EXPECT_EQ(cut.err.rfind(start, 0), 0u) << cut.err;
    // The reason in the brackets comes from the decoder and is not pinned down. The strict
    // comparison of lengths only requires that it is not empty.
    EXPECT_TRUE(cut.err.size() > start.size() + end.size() && cut.err.ends_with(end)) << cut.err;
    EXPECT_EQ(cut.err.find('\n'), cut.err.size() - 1) << cut.err;
    const auto frame = loadPng(path("cut.png"), error);
    ASSERT_TRUE(frame) << error;
    // The picture keeps its full width although part of its data is gone.
    EXPECT_EQ(frame->width, 160);
}

TEST_F(RenderVideoTest, VideoToNumberedPngFiles) {
    // The folder seq does not exist yet, so the tool has to create it.
    const RunResult result =
        run(arg("clip.avi") + " -o " + quoted(path("seq/shot_%03d.png")) + " --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    std::string error;
    for (int i = 0; i < 6; ++i) {
        // The pattern %03d pads to three digits. The fixed "00" matches that only while i has one
        // digit, which holds for the clip's 6 frames.
        const std::string name = "seq/shot_00" + std::to_string(i) + ".png";
        const auto frame = loadPng(path(name), error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->width, 64);
    }
    EXPECT_FALSE(std::filesystem::exists(path("seq/shot_006.png")));
    EXPECT_EQ(listing().size(), 8u); // the input, the folder and six files, no temporaries
}

TEST_F(RenderVideoTest, SinglePngIsTheLastFrame) {
    // Renders the clip as numbered frames first, to have a last frame to compare with. Both runs
    // must carry the same options, since a different tempo, flip or person setting could change
    // the pixels.
    ASSERT_EQ(run(arg("clip.avi") + " -o " + arg("all") +
                  " --fast --bpm 97 --param "
                  "\"Beat Flip=on\" --param \"Person=Whole Frame\"")
                  .status,
              0);
    const RunResult result = run(arg("clip.avi") + " -o " + arg("last.png") +
                                 " --fast --bpm 97 --param \"Beat Flip=on\""
                                 " --param \"Person=Whole Frame\"");
    ASSERT_EQ(result.status, 0) << result.err;
    std::string error;
    const auto single = loadPng(path("last.png"), error);
    // The clip has 6 frames numbered from 0, so 00005 is the last.
    const auto last = loadPng(path("all/frame_00005.png"), error);
    ASSERT_TRUE(single && last) << error;
    // Compared inside EXPECT_TRUE, so a mismatch does not print both pictures byte by byte.
    EXPECT_TRUE(single->rgba == last->rgba);
}

TEST_F(RenderVideoTest, SheetAndMasksBesideAVideo) {
    const RunResult result = run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fast --sheet " +
                                 arg("sheet.png") + " --mask-out " + arg("masks"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(path("sheet.png")));
    // Masks are numbered from 0 like the frames, so the 6-frame clip ends at mask_00005.
    EXPECT_TRUE(std::filesystem::exists(path("masks/mask_00005.png")));
    EXPECT_FALSE(std::filesystem::exists(path("masks/mask_00006.png")));
    EXPECT_NE(result.out.find("analysis results received: "), std::string::npos);
    // The counterpart of the summary test: there, without --mask-out, the same line says the
    // results were not observed.
    EXPECT_EQ(result.out.find("not observed"), std::string::npos) << result.out;
}

TEST_F(RenderVideoTest, SummaryNamesTimingAnalysisAndLog) {
    const RunResult result = run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    // Without --mask-out the summary cannot count analysis results, so it must say "not observed"
    // and name the option that would show them.
    for (const char* part : {"wrote 6 frames of 64x48 at 10 fps", "median", "95th percentile",
                             "analysis results received: not observed", "--mask-out",
                             "plugin log:", "--fast: frames are not paced"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    }
}

// A run of a few frames says nothing of the pace it kept: its first frame
// builds the plugin's programs, which alone takes longer than the run.
TEST_F(RenderVideoTest, ShortRunGivesNoPaceNote) {
    // Leaves out --fast on purpose, because a run that is not paced has no pace to report. Three
    // frames at 60 fps are only 50 ms of video, far too short to judge the speed by.
    const RunResult result =
        run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fps 60 --frames 3");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("wrote 3 frames"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("drawing kept up only"), std::string::npos) << result.out;
}

TEST_F(RenderVideoTest, QuietPrintsNothing) {
    // Even the summary and the progress lines, which the same command prints without --quiet, must
    // be gone.
    const RunResult result = run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fast --quiet");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST_F(RenderVideoTest, PlainProgressLinesWhenNotATerminal) {
    // The runner sends stdout to a file, so the tool finds no terminal there. Progress must then
    // come as ordinary lines, without the carriage returns that redraw a line in place.
    const RunResult result = run(arg("clip.avi") + " -o " + arg("out.mp4") + " --fast");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("6/6 frames"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

std::string bytesOf(const std::string& file) {
    // Binary mode keeps Windows from translating line ends, so the bytes are compared as they are
    // on disk. A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A video and a photo named as outputs: refused in one line naming both,
// before anything is written, even with -y.
TEST_F(RenderVideoTest, TheInputIsNeverWrittenOver) {
    std::string error;
    ASSERT_TRUE(testing::writeSyntheticVideo(path("same.mp4"), {}, error)) << error;
    ASSERT_TRUE(testing::writeSyntheticJpeg(path("victim.jpg"), 40, 30, error)) << error;
    // Both contents are read before the first run, since afterwards there would be nothing left to
    // compare with.
    const std::string video = bytesOf(path("same.mp4"));
    const std::string photo = bytesOf(path("victim.jpg"));
    const std::set<std::string> before = listing();
    // Covers both ways of naming the input as an output: directly with -o, and through --sheet
    // while -o points at a harmless folder.
    for (const auto& [arguments, line] :
         {std::pair<std::string, std::string>{
              arg("same.mp4") + " -o " + arg("same.mp4") + " -y",
              "-o " + path("same.mp4") + " is the same file as the input " + path("same.mp4")},
          std::pair<std::string, std::string>{
              arg("victim.jpg") + " -o " + arg("frames") + " --sheet " + arg("victim.jpg"),
              "--sheet " + path("victim.jpg") + " is the same file as the input " +
                  path("victim.jpg")}}) {
        // Adds the command line to failure messages, because both cases share the checks below.
        SCOPED_TRACE(arguments);
        const RunResult result = run(arguments + " --fast");
        EXPECT_EQ(result.status, 2) << result.out;
        EXPECT_EQ(result.err, "quillo-render: " + line + "\n");
        // Catches new files and folders, such as the frames folder of the second case. It only
        // sees names, so the contents are compared separately after the loop.
        EXPECT_EQ(listing(), before);
    }
    EXPECT_TRUE(bytesOf(path("same.mp4")) == video);
    EXPECT_TRUE(bytesOf(path("victim.jpg")) == photo);
}

// One command line that must fail without changing the directory.
struct FailureCase {
    const char* label;
    std::string arguments; // {dir} stands for the test's directory
    // Also goes through the placeholder replacement, so an expected message may contain {dir} as
    // well.
    const char* messagePart;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class RenderVideoFailureTest : public RenderVideoTest,
                               public ::testing::WithParamInterface<FailureCase> {};

// Replaces each {dir} in text and leaves the rest alone.
std::string withDir(std::string text, const std::string& dir) {
    // Starts again from the front after a replacement, so dir itself must not contain "{dir}" or
    // the loop would not end.
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
        // 5 is the length of "{dir}" and has to change with it.
        text.replace(at, 5, dir);
    }
    return text;
}

TEST_P(RenderVideoFailureTest, ExitsWithStatusTwoAndLeavesNothingBehind) {
    // This file and a-file are written before the listing is taken, so they belong to the expected
    // state. The first has a video's name but no video in it; the second blocks the creation of
    // anything below it.
    std::ofstream(path("noise.mp4")) << "not a video at all";
    std::ofstream(path("a-file")) << "in the way";
    const std::set<std::string> before = listing();
    const RunResult result = run(withDir(GetParam().arguments, dir_));
    EXPECT_EQ(result.status, 2) << result.err << result.out;
    EXPECT_NE(result.err.find(withDir(GetParam().messagePart, dir_)), std::string::npos)
        << result.err;
    // Needed before the next check, which would pass on empty output because npos and size() - 1
    // are then equal.
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    // Covers folders as well as files: where a case writes below {dir}/new, that folder must not
    // remain after the failure either.
    EXPECT_EQ(listing(), before);
}

// Several cases name outputs in folders that do not exist, so a folder created too early shows up
// in the listing. UnknownParameter asks for a video, a sheet and masks at once to check this for
// the three together. "Mix=1.5" is refused because a bare decimal is read as a host value, which
// ends at 1, although 1.5 would lie within 0 to 100 %.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderVideoFailureTest,
    ::testing::Values(
        FailureCase{"MissingInput", "{dir}/absent.mp4 -o {dir}/new/out.mp4 --fast", "absent.mp4"},
        FailureCase{"UndecodableInput", "{dir}/noise.mp4 -o {dir}/new/out.mp4 --fast", "noise.mp4"},
        FailureCase{"UnwritableVideo", "{dir}/clip.avi -o {dir}/a-file/out.mp4 --fast", "a-file"},
        FailureCase{"UnwritablePng", "{dir}/clip.avi -o {dir}/a-file/last.png --fast", "a-file"},
        FailureCase{"UnwritableFrames", "{dir}/clip.avi -o {dir}/a-file/f_%02d.png --fast",
                    "a-file"},
        FailureCase{"UnsupportedOutput", "{dir}/clip.avi -o {dir}/out.webm --fast", "OUT.mp4"},
        FailureCase{"BadPattern", "{dir}/clip.avi -o {dir}/f_%d_%d.png --fast", "pattern"},
        FailureCase{"UnknownParameter",
                    "{dir}/clip.avi -o {dir}/new/out.mp4 --sheet {dir}/new/s.png "
                    "--mask-out {dir}/masks --fast --param \"Tile Colour=Blue\"",
                    "Tile Size, Show"},
        FailureCase{"UnknownValue",
                    "{dir}/clip.avi -o {dir}/new/deeper/frames --fast --param \"Person=Robot\"",
                    "Auto, AI Person, Input Alpha, Whole Frame"},
        FailureCase{"OutOfRangeValue", "{dir}/clip.avi -o {dir}/out.png --fast --param \"Mix=1.5\"",
                    "Mix takes 0 to 100 %, not \"1.5\""},
        FailureCase{"LargerThanTheEncoderTakes",
                    "{dir}/clip.avi -o {dir}/new/out.mp4 --size 16384x16384 --fast",
                    "cannot write {dir}/new/out.mp4: 16384x16384 is larger than libavcodec's "
                    "encoders take: at this shape at most 16254x16254 (use --size)"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

} // namespace
} // namespace host
