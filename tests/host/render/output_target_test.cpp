// Covers: host/render/output/output_target.cpp.
#include "host/render/output/output_target.h"

#include "png_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace host {
namespace {

// Checks how an output name is sorted into a video, a single PNG, numbered PNG frames or a
// discarded output, and how a frame-name pattern writes, recognises and prints its names. A table
// runs names through classifyOutput and compares kind, path and pattern, while separate tests
// cover a directory on disk and refused names. Both halves meet in FrameNamePattern, which holds a
// prefix, a minimum digit count and a suffix.
struct TargetCase {
    const char* name;
    OutputTarget expected;
};

// GoogleTest finds this overload by argument type and shows the quoted name for a failing case
// instead of the struct's raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class ClassifyOutputTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ClassifyOutputTest, TellsTheKindFromTheName) {
    std::string error;
    const auto target = classifyOutput(GetParam().name, error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->kind, GetParam().expected.kind);
    EXPECT_EQ(target->path, GetParam().expected.path);
    EXPECT_EQ(target->frameName, GetParam().expected.frameName);
}

const FrameNamePattern kDefaultFrames{"frame_", 5, ".png"};

// A numbered name splits at its last slash: "out/f_%04d.png" gives directory "out" and pattern f_,
// 4, .png. With no slash the directory is ".", and "%%" stands for one literal percent sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyOutputTest,
    ::testing::Values(
        TargetCase{"out/demo.mp4", {OutputKind::Video, "out/demo.mp4", {}}},
        TargetCase{"DEMO.MP4", {OutputKind::Video, "DEMO.MP4", {}}},
        TargetCase{"out/still.png", {OutputKind::SinglePng, "out/still.png", {}}},
        TargetCase{"out/f_%04d.png", {OutputKind::PngFrames, "out", {"f_", 4, ".png"}}},
        TargetCase{"f%d.png", {OutputKind::PngFrames, ".", {"f", 1, ".png"}}},
        TargetCase{"100%%_%03d.png", {OutputKind::PngFrames, ".", {"100%_", 3, ".png"}}},
        TargetCase{"out/frames", {OutputKind::PngFrames, "out/frames", kDefaultFrames}},
        TargetCase{"out/frames/", {OutputKind::PngFrames, "out/frames/", kDefaultFrames}},
        TargetCase{"/", {OutputKind::PngFrames, "/", kDefaultFrames}},
        TargetCase{"/dev/null", {OutputKind::Discard, "/dev/null", {}}}));

TEST(ClassifyOutput, ExistingDirectoryWithADotIsADirectory) {
    // The dot makes the name look like a file with an extension, so the directory has to exist
    // before the call for it to count as one.
    const std::string dir = testing::makeTempDir("target") + "/take.2";
    std::filesystem::create_directories(dir);
    std::string error;
    const auto target = classifyOutput(dir, error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->kind, OutputKind::PngFrames);
    testing::removeTempDir(std::filesystem::path(dir).parent_path().string());
}

// Besides unsupported extensions, this refuses two number fields, a non-number field, a width
// without the zero flag and the two-digit width 12.
TEST(ClassifyOutput, RefusesWhatItCannotWrite) {
    for (const char* name : {"clip.webm", "clip.avi", "f_%d.jpg", "f_%d_%d.png", "f_%s.png",
                             "f_%5d.png", "f_%012d.png"}) {
        std::string error;
        EXPECT_FALSE(classifyOutput(name, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(FrameNamePattern, PadsTheIndex) {
    EXPECT_EQ((FrameNamePattern{"f_", 4, ".png"}.nameOf(7)), "f_0007.png");
    // The width is a minimum, so 123 keeps its three digits at width 2.
    EXPECT_EQ((FrameNamePattern{"f_", 2, ".png"}.nameOf(123)), "f_123.png");
    EXPECT_EQ((FrameNamePattern{"", 1, ".png"}.nameOf(0)), "0.png");
}

// Exactly the names nameOf gives: the files an earlier run of the pattern
// left, and nothing else beside them.
TEST(FrameNamePattern, MatchesItsOwnNamesOnly) {
    const FrameNamePattern frames{"frame_", 5, ".png"};
    for (const char* name :
         {"frame_00000.png", "frame_00042.png", "frame_99999.png", "frame_123456.png"}) {
        EXPECT_TRUE(frames.matches(name)) << name;
    }
    // Extra digits count only without a leading zero: index 12345 is written frame_12345.png, so
    // frame_012345.png is no name of this pattern.
    for (const char* name : {"frame_0000.png", "frame_000000.png", "frame_012345.png",
                             "frame_0000a.png", "frame_00000.png.bak", "xframe_00000.png",
                             "frame_00000.PNG", "frame_.png", "notes.txt"}) {
        EXPECT_FALSE(frames.matches(name)) << name;
    }
    const FrameNamePattern bare{"", 1, ".png"};
    EXPECT_TRUE(bare.matches("0.png"));
    EXPECT_TRUE(bare.matches("17.png"));
    EXPECT_FALSE(bare.matches("07.png"));
    EXPECT_FALSE(bare.matches(".png"));
}

TEST(FrameNamePattern, TextIsHowACommandLineWritesIt) {
    EXPECT_EQ((FrameNamePattern{"frame_", 5, ".png"}.text()), "frame_%05d.png");
    EXPECT_EQ((FrameNamePattern{"f", 1, ".png"}.text()), "f%d.png");
    // The literal percent is doubled again, giving the same text the table above parses into this
    // pattern.
    EXPECT_EQ((FrameNamePattern{"100%_", 3, ".png"}.text()), "100%%_%03d.png");
}

} // namespace
} // namespace host
