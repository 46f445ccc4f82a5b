#include "host/render/render_args.h"

#include <gtest/gtest.h>

namespace host {
namespace {

std::optional<RenderOptions> parse(const std::vector<std::string>& args, std::string& error) {
    return parseRenderArgs(args, error);
}

TEST(ParseRenderArgs, MinimalCommandTakesTheDefaults) {
    std::string error;
    const auto options = parse({"in.png", "-o", "out"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->input, "in.png");
    EXPECT_EQ(options->output, "out");
    EXPECT_EQ(options->width, 0);
    EXPECT_EQ(options->height, 0);
    EXPECT_FALSE(options->frames); // the input decides
    EXPECT_FALSE(options->seconds);
    EXPECT_FALSE(options->fps);
    EXPECT_FALSE(options->quiet);
    EXPECT_DOUBLE_EQ(options->bpm, 120.0);
    EXPECT_FALSE(options->fast);
    EXPECT_TRUE(options->parameters.empty());
    EXPECT_TRUE(options->sheet.empty());
    EXPECT_TRUE(options->modulePath.empty());
    EXPECT_TRUE(options->maskDir.empty());
}

TEST(ParseRenderArgs, EveryOptionInBothSpellings) {
    std::string error;
    const auto options = parse({"--size",
                                "320x180",
                                "--frames=8",
                                "--fps",
                                "25",
                                "--bpm=128.5",
                                "--fast",
                                "--param",
                                "Tile Color=Blue",
                                "--param=Beat Flip = on",
                                "--sheet",
                                "s.png",
                                "--module=/x/m.so",
                                "--output",
                                "dir",
                                "--mask-out=masks",
                                "--seconds",
                                "2.5",
                                "--quiet",
                                "pic.png"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->input, "pic.png");
    EXPECT_EQ(options->output, "dir");
    EXPECT_EQ(options->width, 320);
    EXPECT_EQ(options->height, 180);
    EXPECT_EQ(options->frames, 8);
    EXPECT_EQ(options->seconds, 2.5);
    EXPECT_EQ(options->fps, 25.0);
    EXPECT_TRUE(options->quiet);
    EXPECT_DOUBLE_EQ(options->bpm, 128.5);
    EXPECT_TRUE(options->fast);
    EXPECT_EQ(options->parameters,
              (std::vector<ParameterAssignment>{{"Tile Color", "Blue"}, {"Beat Flip", "on"}}));
    EXPECT_EQ(options->sheet, "s.png");
    EXPECT_EQ(options->modulePath, "/x/m.so");
    EXPECT_EQ(options->maskDir, "masks");
}

TEST(ParseRenderArgs, ShortQuietSpelling) {
    std::string error;
    const auto options = parse({"-q", "in.mp4", "-o", "out.mp4"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->quiet);
}

TEST(ParseRenderArgs, HelpNeedsNothingElse) {
    std::string error;
    const auto options = parse({"--frames", "3", "--help", "--bogus"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->help);
}

struct BadArgsCase {
    std::vector<std::string> args;
    const char* messagePart;
};

class BadRenderArgsTest : public ::testing::TestWithParam<BadArgsCase> {};

TEST_P(BadRenderArgsTest, FailsWithOneLineSayingWhy) {
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, error));
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRenderArgsTest,
    ::testing::Values(BadArgsCase{{}, "no input image"}, BadArgsCase{{"in.png"}, "-o OUT_DIR"},
                      BadArgsCase{{"in.png", "-o"}, "-o needs a value"},
                      BadArgsCase{{"a.png", "b.png", "-o", "d"}, "more than one input"},
                      BadArgsCase{{"a.png", "-o", "d", "--colour", "red"},
                                  "unknown option --colour"},
                      BadArgsCase{{"a.png", "-o", "d", "--size", "320"}, "--size wants WxH"},
                      BadArgsCase{{"a.png", "-o", "d", "--size", "0x10"}, "--size wants WxH"},
                      BadArgsCase{{"a.png", "-o", "d", "--size", "10x-4"}, "--size wants WxH"},
                      BadArgsCase{{"a.png", "-o", "d", "--size", "99999x10"}, "--size wants WxH"},
                      BadArgsCase{{"a.png", "-o", "d", "--frames", "0"}, "--frames wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--frames", "2.5"}, "--frames wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--fps", "0"}, "--fps wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--fps", "fast"}, "--fps wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--seconds", "0"}, "--seconds wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--seconds", "-1"}, "--seconds wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--seconds", "inf"}, "--seconds wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--bpm", "1000"}, "--bpm wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--bpm", "nan"}, "--bpm wants"},
                      BadArgsCase{{"a.png", "-o", "d", "--param", "Mix"}, "Name=value"},
                      BadArgsCase{{"a.png", "-o", "d", "--param"}, "--param needs a value"},
                      BadArgsCase{{"a.png", "-o", "d", "--mask-out"}, "--mask-out needs a value"},
                      BadArgsCase{{"a.png", "-o", "d", "--mask-out="}, "--mask-out needs a dir"}));

INSTANTIATE_TEST_SUITE_P(
    WindowCases, BadRenderArgsTest,
    ::testing::Values(BadArgsCase{{"a.png", "--window", "--output="}, "-o needs a value"},
                      BadArgsCase{{"a.png", "--window", "--fast"}, "--fast does not go with"},
                      BadArgsCase{{"a.png", "--window", "--sheet", "s.png"},
                                  "--sheet does not go with --window"},
                      BadArgsCase{{"a.png", "--window", "--mask-out", "m"},
                                  "--mask-out does not go with --window"}));

TEST(ParseRenderArgs, AWindowNeedsNoOutputButTakesOne) {
    std::string error;
    const auto shown = parse({"in.mp4", "--window"}, error);
    ASSERT_TRUE(shown) << error;
    EXPECT_TRUE(shown->window);
    EXPECT_TRUE(shown->output.empty());
    const auto recorded = parse({"in.mp4", "--window", "-o", "out.mp4", "--seconds", "3"}, error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_TRUE(recorded->window);
    EXPECT_EQ(recorded->output, "out.mp4");
    EXPECT_EQ(recorded->seconds, 3.0);
    // Without --window an output is still required.
    EXPECT_FALSE(parse({"in.mp4"}, error));
}

struct AssignmentCase {
    const char* text;
    ParameterAssignment expected;
};

class ParseAssignmentTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(ParseAssignmentTest, SplitsAtTheFirstEqualsSign) {
    std::string error;
    const auto assignment = parseAssignment(GetParam().text, error);
    ASSERT_TRUE(assignment) << error;
    EXPECT_EQ(*assignment, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAssignmentTest,
    ::testing::Values(AssignmentCase{"Tile Color=Blue", {"Tile Color", "Blue"}},
                      AssignmentCase{" Tile Size = 0.3 ", {"Tile Size", "0.3"}},
                      AssignmentCase{"A=b=c", {"A", "b=c"}},
                      AssignmentCase{"Person=AI Person", {"Person", "AI Person"}}));

TEST(ParseAssignment, RejectsMissingNameOrValue) {
    for (const char* text : {"Mix=", "=1", "NoEquals", " = ", ""}) {
        std::string error;
        EXPECT_FALSE(parseAssignment(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
} // namespace host
