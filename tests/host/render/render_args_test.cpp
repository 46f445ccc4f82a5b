// Covers: host/render/render_args.cpp, host/render/option_values.cpp.
#include "host/render/render_args.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// Runs argument lists through the command-line parser and checks the options or the refusal that
// comes back. parse() is the way in: it returns the options, or an empty optional with the reason
// in the error string, so tests assert the optional before they read it. Two tables cover
// refusals, one by a part of the message and one by its whole text. The last tests take
// parseAssignment(), which splits one "Name=value" text, on its own.
std::optional<RenderOptions> parse(const std::vector<std::string>& args, std::string& error) {
    return parseRenderArgs(args, error);
}

TEST(ParseRenderArgs, MinimalCommandTakesTheDefaults) {
    std::string error;
    const auto options = parse({"in.png", "-o", "out"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->input, "in.png");
    EXPECT_EQ(options->output, "out");
    // 0 by 0 stands for no size given; a size on the command line has sides of at least 1, so the
    // two cannot be confused.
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

// Values come both as the next argument and after '='. The input stands last, right behind
// --quiet, so a parser that gave flags a value would lose pic.png. The spaces around '=' in "Beat
// Flip = on" are dropped, while the one inside the name stays.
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

// With neither flag both fields stay false, which leaves the choice open; -y and -n set one each,
// and giving both is refused in the Words cases below.
TEST(ParseRenderArgs, OverwriteAsksUnlessYesOrNoIsGiven) {
    std::string error;
    const auto asks = parse({"in.png", "-o", "out.png"}, error);
    const auto yes = parse({"in.png", "-y", "-o", "out.png"}, error);
    const auto no = parse({"in.png", "-o", "out.png", "-n"}, error);
    ASSERT_TRUE(asks && yes && no) << error;
    EXPECT_FALSE(asks->overwrite || asks->neverOverwrite);
    EXPECT_TRUE(yes->overwrite && !yes->neverOverwrite);
    EXPECT_TRUE(no->neverOverwrite && !no->overwrite);
}

TEST(ParseRenderArgs, ShortQuietSpelling) {
    std::string error;
    const auto options = parse({"-q", "in.mp4", "-o", "out.mp4"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->quiet);
}

TEST(ParseRenderArgs, ShortHelpSpelling) {
    std::string error;
    const auto options = parse({"-h"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->help);
}

// Arguments are taken in order and --help ends the reading, so the unknown --bogus behind it is
// not reported and no input or output is asked for. With --bogus first the line is refused, as the
// Words cases show.
TEST(ParseRenderArgs, HelpNeedsNothingElse) {
    std::string error;
    const auto options = parse({"--frames", "3", "--help", "--bogus"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->help);
}

// One refused command line and a piece of the message it must give. The piece points to the rule
// that was broken, so a line refused for some other reason fails the test.
struct BadArgsCase {
    std::vector<std::string> args;
    const char* messagePart;
};

// GoogleTest finds this by argument-dependent lookup and shows a failed case as a command line, so
// it has to stay in the struct's namespace; without it the struct would be printed as raw bytes.
void PrintTo(const BadArgsCase& c, std::ostream* os) {
    *os << "quillo-render";
    for (const std::string& arg : c.args) {
        *os << ' ' << arg;
    }
}

class BadRenderArgsTest : public ::testing::TestWithParam<BadArgsCase> {};

TEST_P(BadRenderArgsTest, FailsWithOneLineSayingWhy) {
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, error));
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// In the rows for values the rest of the line is complete, so nothing else can cause the refusal.
// --mask-out as the last word lacks a value, while --mask-out= has an empty one and gets another
// message. A nan compares false with every bound, so a check that only looks for values too low or
// too high would let it through.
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

// A second set on the same fixture needs its own prefix, or the test names would clash. --output=
// gives an empty value, and the message says -o although the long spelling was used. The other
// rows pair --window with an option it excludes.
INSTANTIATE_TEST_SUITE_P(
    WindowCases, BadRenderArgsTest,
    ::testing::Values(BadArgsCase{{"a.png", "--window", "--output="}, "-o needs a value"},
                      BadArgsCase{{"a.png", "--window", "--fast"}, "--fast does not go with"},
                      BadArgsCase{{"a.png", "--window", "--sheet", "s.png"},
                                  "--sheet does not go with --window"},
                      BadArgsCase{{"a.png", "--window", "--mask-out", "m"},
                                  "--mask-out does not go with --window"}));

// Each refusal word for word, since users and scripts read them.
struct ExactRefusalCase {
    std::vector<std::string> args;
    // The whole message; the comparison with a std::string goes by text, not by pointer.
    const char* error;
};

// Names the case by its command line instead of dumping its bytes.
void PrintTo(const ExactRefusalCase& c, std::ostream* out) {
    for (const std::string& arg : c.args) {
        *out << '"' << arg << "\" ";
    }
}

class ExactRefusalTest : public ::testing::TestWithParam<ExactRefusalCase> {};

TEST_P(ExactRefusalTest, SaysExactlyWhy) {
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, error));
    EXPECT_EQ(error, GetParam().error);
}

// One bad value of each option that takes one, given as "--name=value" after
// an input any option goes with.
ExactRefusalCase badValue(const std::string& argument, const char* error) {
    return {{"/dev/video0", "-o", "d", argument}, error};
}

// Several values lie just past a limit, such as 16385 against 16384. The tempo's upper end is
// itself shut out: --bpm=1000 is refused where --fps=1000 is taken. --param==1 is cut at the first
// '=', which leaves "=1" as the value and so an empty parameter name.
INSTANTIATE_TEST_SUITE_P(
    Values, ExactRefusalTest,
    ::testing::Values(
        badValue("--size=16385x10", "--size wants WxH with sides 1 to 16384, got \"16385x10\""),
        badValue("--size=10x", "--size wants WxH with sides 1 to 16384, got \"10x\""),
        badValue("--frames=1000001",
                 "--frames wants a whole number from 1 to 1000000, got \"1000001\""),
        badValue("--frames=", "--frames wants a whole number from 1 to 1000000, got \"\""),
        badValue("--seconds=86400.5",
                 "--seconds wants a number above 0 and at most 86400, got \"86400.5\""),
        badValue("--fps=1000.5", "--fps wants a number above 0 and at most 1000, got \"1000.5\""),
        badValue("--bpm=0", "--bpm wants a number above 0 and below 1000, got \"0\""),
        badValue("--bpm=1000", "--bpm wants a number above 0 and below 1000, got \"1000\""),
        badValue("--camera-fps=1000.5",
                 "--camera-fps wants a number above 0 and at most 1000, got \"1000.5\""),
        badValue("--camera-size=16385x10",
                 "--camera-size wants WxH with positive sides, got \"16385x10\""),
        badValue("--param==1", "--param wants \"Name=value\", got \"=1\""),
        badValue("--mask-out=", "--mask-out needs a directory")));

// --colour=red is reported without its value but -x=1 in full, as only double-dash options are
// split at '='. An empty -o counts as no output, except with --window, where having no output is
// allowed and the empty value must be refused by itself. When two options clash with --window,
// only one is named: --fast here, not --sheet.
INSTANTIATE_TEST_SUITE_P(
    Words, ExactRefusalTest,
    ::testing::Values(
        ExactRefusalCase{{"a.png", "-o", "d", "--colour=red"},
                         "unknown option --colour (see --help)"},
        ExactRefusalCase{{"a.png", "-o", "d", "-x=1"}, "unknown option -x=1 (see --help)"},
        ExactRefusalCase{{"--bogus", "--help"}, "unknown option --bogus (see --help)"},
        ExactRefusalCase{{"a.png", "-o", "d", "b.png"},
                         "more than one input: \"a.png\" and \"b.png\""},
        ExactRefusalCase{{"-o", "d"}, "no input image or video given (see --help)"},
        ExactRefusalCase{{"a.png", "-o", ""},
                         "no output given: use -o OUT.mp4, -o OUT.png or -o OUT_DIR (or --window)"},
        ExactRefusalCase{{"a.png", "--window", "-o", ""}, "-o needs a value"},
        ExactRefusalCase{{"a.png", "--window", "--fast", "--sheet", "s.png"},
                         "--fast does not go with --window"},
        ExactRefusalCase{{"a.png", "-o", "d", "-y", "-n"},
                         "-y overwrites existing outputs and -n never does: give one of them"}));

// The option as it was spelled, for every option that takes a value.
TEST(ParseRenderArgs, AnOptionAtTheEndWithoutItsValueSaysSo) {
    // The option comes last, so no word is left for its value. The message keeps the spelling:
    // --output is named as such here, unlike the empty --output= above, which is reported as -o.
    for (const char* option :
         {"-o", "--output", "--size", "--frames", "--seconds", "--fps", "--camera-size",
          "--camera-fps", "--bpm", "--param", "--sheet", "--mask-out", "--module"}) {
        // Names the option in a failure, since the loop runs all of them inside one test.
        SCOPED_TRACE(option);
        std::string error;
        EXPECT_FALSE(parse({"/dev/video0", "-o", "d", option}, error));
        EXPECT_EQ(error, std::string(option) + " needs a value");
    }
}

// The ends of each range are taken; flags ignore a value given with '='.
TEST(ParseRenderArgs, TakesTheEndsOfEachRange) {
    std::string error;
    // 1e-9 shows that the lower end is open at 0 rather than set at some small step, and that
    // exponent notation is read.
    const auto low = parse({"a.png", "-o", "d", "--size", "1x1", "--frames", "1", "--seconds",
                            "1e-9", "--fps", "1e-9", "--bpm", "1e-9"},
                           error);
    ASSERT_TRUE(low) << error;
    EXPECT_EQ(low->width, 1);
    EXPECT_EQ(low->frames, 1);
    // The capital X in 16384X16384 is taken too. The tempo stops at 999.9 because 1000 is refused,
    // and --fast=no still turns the flag on.
    const auto high = parse({"/dev/video0", "-o", "d", "--size", "16384X16384", "--frames",
                             "1000000", "--seconds", "86400", "--fps", "1000", "--bpm", "999.9",
                             "--camera-size", "16384x1", "--camera-fps", "1000", "--fast=no"},
                            error);
    ASSERT_TRUE(high) << error;
    EXPECT_EQ(high->height, 16384);
    EXPECT_EQ(high->frames, 1000000);
    EXPECT_EQ(high->seconds, 86400.0);
    EXPECT_EQ(high->fps, 1000.0);
    EXPECT_DOUBLE_EQ(high->bpm, 999.9);
    EXPECT_EQ(high->camera, (CameraRequest{16384, 1, 1000.0}));
    EXPECT_TRUE(high->fast);
}

// A later value replaces an earlier one; --param adds to those before it.
TEST(ParseRenderArgs, RepeatedOptionsTakeTheLastValue) {
    std::string error;
    // Both spellings write the same field, so the place on the line decides. The two Mix
    // assignments are both kept in order, which lets code that applies them one by one end on 0.
    const auto options = parse({"a.png", "-o", "first", "--output=second", "--size", "8x8",
                                "--size=16x4", "--param", "Mix=1", "--param", "Mix=0"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->output, "second");
    EXPECT_EQ(options->width, 16);
    EXPECT_EQ(options->height, 4);
    EXPECT_EQ(options->parameters, (std::vector<ParameterAssignment>{{"Mix", "1"}, {"Mix", "0"}}));
}

// --window lifts the need for -o without forbidding it, so an empty output is a valid result here
// and readers of the options must allow for it.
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

void PrintTo(const AssignmentCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseAssignmentTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(ParseAssignmentTest, SplitsAtTheFirstEqualsSign) {
    std::string error;
    const auto assignment = parseAssignment(GetParam().text, error);
    ASSERT_TRUE(assignment) << error;
    EXPECT_EQ(*assignment, GetParam().expected);
}

// "A=b=c" gives the name A and the value "b=c", so a value may hold '=' but a name cannot. Outer
// spaces go on both sides, turning " Tile Size = 0.3 " into "Tile Size" and "0.3"; inner ones
// stay, as in "AI Person".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAssignmentTest,
    ::testing::Values(AssignmentCase{"Tile Color=Blue", {"Tile Color", "Blue"}},
                      AssignmentCase{" Tile Size = 0.3 ", {"Tile Size", "0.3"}},
                      AssignmentCase{"A=b=c", {"A", "b=c"}},
                      AssignmentCase{"Person=AI Person", {"Person", "AI Person"}}));

// Both parts must be non-empty after trimming, so " = " is refused although it has its equals
// sign, and "Mix=" cannot be used to set an empty value.
TEST(ParseAssignment, RejectsMissingNameOrValue) {
    for (const char* text : {"Mix=", "=1", "NoEquals", " = ", ""}) {
        std::string error;
        EXPECT_FALSE(parseAssignment(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
} // namespace host
