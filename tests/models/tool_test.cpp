// Covers: tools/quillo_nn/run_command.cpp, tools/quillo_nn/raw_floats.cpp,
// tools/quillo_nn/bench_command.cpp, tools/quillo_nn/op_table.cpp (in process).
// quillo-nn's run command in process: which tensors land in which files, and
// the exit status of every refusal; bench's per-op table and its refusals.

#include "fx/nn/fast_kernels.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "tools/quillo_nn/commands.h"
#include "tools/quillo_nn/raw_floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests run side by side (ctest -j), and so may other build trees' runs:
// each test of each run keeps its files apart.
std::string scratchPath(const std::string& name) {
    // Drawn once per process, so every path made in one run shares this prefix while another run
    // almost surely draws another number.
    static const std::string run = std::to_string(std::random_device{}());
    // This is null when no test is running, and then the path has no owner part.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string owner = test != nullptr ? std::string(test->name()) + "_" : std::string();
    // A parameterised test's name has a slash in it.
    std::replace(owner.begin(), owner.end(), '/', '_');
    // A path is thus temp directory, run number, test name and file name. Asking twice for one
    // name within a test gives the same path.
    return ::testing::TempDir() + "quillo_nn_tool_" + run + "_" + owner + name;
}

// A failed read marks the test as failed but doesn't stop it: the caller gets an empty vector and
// goes on to its own comparisons.
std::vector<float> readBack(const std::string& path) {
    std::string error;
    auto values = quillo_nn::readFloats(path, error);
    EXPECT_TRUE(values.has_value()) << error;
    return values.value_or(std::vector<float>{});
}

// Runs the run command and returns its exit status. The views point into `words`, which has to
// stay alive until runCommand returns; a braced list in the call does. What the command prints to
// `out` is dropped, and its error text is copied only if the caller passes a string for it.
int runTool(const std::vector<std::string>& words, std::string* errors = nullptr) {
    const std::vector<std::string_view> views(words.begin(), words.end());
    std::ostringstream out;
    std::ostringstream err;
    const int status = quillo_nn::runCommand(views, out, err);
    if (errors != nullptr) {
        *errors = err.str();
    }
    return status;
}

// A face-window input: a horizontal ramp in [-1, 1].
std::string writeFaceInput() {
    // One 128x128 window with three channels, 49152 floats in all.
    std::vector<float> input(128 * 128 * 3);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // i / 3 is the pixel and % 128 its column, so the three channels of a pixel are equal.
        // Column 0 gives -1, column 64 gives 0 and column 127 gives 0.984375.
        input[i] = static_cast<float>((i / 3) % 128) / 64.0f - 1.0f;
    }
    const std::string path = scratchPath("face_in.f32");
    std::string error;
    // An ASSERT can't be used in a function that returns a value, so a failed write is recorded
    // and the path is returned all the same.
    EXPECT_TRUE(quillo_nn::writeFloats(path, input.data(), input.size(), error)) << error;
    return path;
}

// The dumps are asked for in the order 0, 90, 89, so an index has to be paired with the file that
// follows it and not with its place in a sorted list.
TEST(QuilloNnRun, WritesBothOutputsAndTensorsByIndex) {
    const std::string in = writeFaceInput();
    const std::string out0 = scratchPath("boxes.f32");
    const std::string out1 = scratchPath("scores.f32");
    const std::string dumpInput = scratchPath("t0.f32");
    const std::string dumpBoxes = scratchPath("t90.f32");
    const std::string dumpScores = scratchPath("t89.f32");
    ASSERT_EQ(runTool({"face", in, out0, out1, "--tensor", "0", dumpInput, "--tensor", "90",
                       dumpBoxes, "--tensor", "89", dumpScores}),
              quillo_nn::kExitOk);

    // Everything is compared after a trip through a file, and without tolerance: a dump has to
    // hold the very values of the output it mirrors.
    const std::vector<float> boxes = readBack(out0);
    const std::vector<float> scores = readBack(out1);
    EXPECT_EQ(boxes.size(), 896u * 16u);
    EXPECT_EQ(scores.size(), 896u);
    EXPECT_EQ(readBack(dumpBoxes), boxes) << "output0 is tensor 90";
    EXPECT_EQ(readBack(dumpScores), scores) << "output1 is tensor 89";
    EXPECT_EQ(readBack(dumpInput), readBack(in)) << "tensor 0 is the input as given";
}

// Finds a tensor that the fast run leaves unwritten, computes its values with runPlain() in this
// process, and expects the tool to dump the same values for that index.
TEST(QuilloNnRun, WritesTensorsTheFastPathFoldsAway) {
    const std::string in = writeFaceInput();
    const std::string out0 = scratchPath("boxes_fold.f32");
    fx::Net net;
    ASSERT_TRUE(net.load(fx::kFaceModel));
    const std::vector<float> input = readBack(in);
    // load() has to come first, since the input buffer belongs to the net.
    std::copy(input.begin(), input.end(), net.input());
    net.run();
    // -1 means none found yet; the loop stops at the first index that run() left unwritten. The
    // question is asked before runPlain(), so that it concerns the fast run.
    std::int32_t folded = -1;
    for (std::int32_t index = 0; index < net.tensorCount() && folded < 0; ++index) {
        if (!net.written(index)) {
            folded = index;
        }
    }
    // Fatal, because -1 would otherwise go on as an index into tensor() and shape().
    ASSERT_GE(folded, 0) << "the face network has a convolution folded into its activation";
    net.runPlain();
    // The values are copied out of the net's buffer: elementCount floats from the tensor's start.
    const std::vector<float> plain(net.tensor(folded),
                                   net.tensor(folded) + fx::elementCount(net.shape(folded)));

    const std::string dump = scratchPath("folded.f32");
    // Only one output file is named although the face network has two outputs, so the second file
    // has to be optional.
    ASSERT_EQ(runTool({"face", in, out0, "--tensor", std::to_string(folded), dump}),
              quillo_nn::kExitOk);
    EXPECT_EQ(readBack(dump), plain);
}

// What one bench call leaves behind. The two streams are kept apart because a refusal must leave
// `out` empty and explain itself in `err`.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

// The counterpart of runTool for bench, which also keeps the normal output since the tests read
// the table from it. As there, the views borrow from `words` for the length of the call.
ToolResult benchTool(const std::vector<std::string>& words) {
    const std::vector<std::string_view> views(words.begin(), words.end());
    std::ostringstream out;
    std::ostringstream err;
    const int status = quillo_nn::benchCommand(views, out, err);
    return {status, out.str(), err.str()};
}

// Splits at newlines and drops them. A newline at the end adds no empty line, but blank lines in
// between stay: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Returns the first line with this prefix, or an empty string if there is none, which is why
// callers compare the result with "".
std::string lineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : linesOf(text)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

// Takes the expected rows from the network's own folding data and the expected bound from the lane
// count of this machine. The clock is given by hand so that the bound can be computed here.
TEST(QuilloNnBench, PerOpTableHasARowPerRunOpAndTheRunAgainstTheBound) {
    const ToolResult r = benchTool({"square", "--runs", "3", "--per-op", "--clock-ghz", "2.5"});
    ASSERT_EQ(r.status, quillo_nn::kExitOk) << r.err;
    fx::Net net;
    ASSERT_TRUE(net.load(fx::kSegSquareModel));
    // Read at run time, so the expected header and bound follow the vector width in use.
    const std::size_t lanes = fx::vectorFloatLanes();
    EXPECT_NE(lineStarting(r.out, std::string("per op on ") + fx::vectorTargetName() + ": " +
                                      std::to_string(lanes) +
                                      " lanes, clock 2.500 GHz (given by --clock-ghz)"),
              "")
        << r.out;

    // Rows: op index, us, time %, multiply-adds, peak % (or "-"), what.
    const std::regex row(R"(^ +(\d+) +(\d+\.\d) +(\d+\.\d) +(\d+) +(\d+|-)  (\S.*)$)");
    std::vector<std::size_t> rows;
    std::int64_t multiplyAdds = 0;
    for (const std::string& line : linesOf(r.out)) {
        std::smatch m;
        // The whole line has to fit the pattern, so the header and the summary lines drop out here
        // without being named.
        if (std::regex_match(line, m, row)) {
            rows.push_back(std::stoul(m[1]));
            multiplyAdds += std::stoll(m[4]);
            // Holds in both directions: an op without multiply-adds shows "-" for its share of the
            // peak, and an op with some shows a number.
            EXPECT_EQ(m[5] == "-", m[4] == "0") << line;
        }
    }
    std::vector<std::size_t> runOps;
    for (std::size_t i = 0; i < net.ops().size(); ++i) {
        // folding().ops runs parallel to ops(), so one index serves both. Ops that are folded away
        // or feed bands are left out of the expected rows.
        const fx::OpFolding& f = net.folding().ops[i];
        if (!f.foldedAway && !f.feedsBands) {
            runOps.push_back(i);
        }
    }
    EXPECT_EQ(rows, runOps) << "one row per op that runs its own kernel, in order";
    // The rows have to add up to the same count that the total line reports below.
    EXPECT_EQ(multiplyAdds, 59215744);
    EXPECT_NE(r.out.find("fed in bands by op "), std::string::npos);

    // 59215744 multiply-adds at lanes x 2 x 2.5 GHz.
    char bound[32];
    // With 8 lanes this is 59215744 / 4e10 seconds, printed as 1.480 ms; with 4 lanes it is 2.961
    // ms.
    std::snprintf(bound, sizeof bound, "%.3f",
                  59215744.0 / (static_cast<double>(lanes) * 2.0 * 2.5e9) * 1e3);
    const std::string total = lineStarting(r.out, "total: ");
    // Measured times differ from run to run, so only their form and number of decimals are
    // checked, while the bound and the count are matched as computed. A missing total line arrives
    // as an empty string and fails too.
    EXPECT_TRUE(std::regex_match(
        total,
        std::regex(std::string(R"(total: \d+\.\d{3} ms per run \(ops \d+\.\d{3} ms\), bound )") +
                   bound + R"( ms for 59215744 multiply-adds: \d+\.\d{2}x the bound)")))
        << total;
    EXPECT_NE(lineStarting(r.out, "  Conv2D 1x1: "), "") << "the kinds sum up the rows";
}

// Times the same network with and without --per-op, with the same number of runs, and compares the
// digest lines.
TEST(QuilloNnBench, PerOpTimingLeavesTheOutputBitsAsTheyAre) {
    const std::string plain = lineStarting(benchTool({"face", "--runs", "2"}).out, "output bits: ");
    const std::string perOp =
        lineStarting(benchTool({"face", "--runs", "2", "--per-op"}).out, "output bits: ");
    // Checked before the comparison because two missing lines would both be empty and so equal.
    // The digest is 64 bits wide, hence 16 hex digits.
    EXPECT_TRUE(std::regex_match(plain, std::regex("output bits: FNV-1a [0-9a-f]{16}"))) << plain;
    EXPECT_EQ(perOp, plain);
    const std::string square =
        lineStarting(benchTool({"square", "--runs", "1"}).out, "output bits: ");
    // A digest that never changed would satisfy the comparison above, so a different network has
    // to give a different one.
    EXPECT_NE(square, plain) << "the digest reflects the outputs";
}

// A command line that bench must turn down. `name` becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct BenchRefusal {
    std::string name;
    std::vector<std::string> words;
    // Only a part of the error text, looked up with find, so the wording around it may change.
    std::string message;
};

// GoogleTest finds this through the argument's namespace and then shows the case name in place of
// the struct's contents.
void PrintTo(const BenchRefusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class QuilloNnBenchRefusal : public ::testing::TestWithParam<BenchRefusal> {};

// Every case here ends with the usage status, so the message is what tells one refusal from
// another.
TEST_P(QuilloNnBenchRefusal, ExitsWithUsageAndSaysWhy) {
    const ToolResult r = benchTool(GetParam().words);
    EXPECT_EQ(r.status, quillo_nn::kExitUsage);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing is timed";
}

// Several words are near misses: "3GHz" starts with a valid number and "faces" starts with a valid
// network name, so accepting a mere prefix would fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuilloNnBenchRefusal,
    ::testing::Values(
        BenchRefusal{"ZeroRuns", {"face", "--runs", "0"}, "--runs needs a positive count"},
        BenchRefusal{"RunsWithoutCount", {"face", "--runs"}, "--runs needs a positive count"},
        BenchRefusal{"ZeroClock", {"face", "--clock-ghz", "0"}, "--clock-ghz needs a positive"},
        BenchRefusal{"ClockNotANumber", {"face", "--clock-ghz", "3GHz"}, "--clock-ghz needs"},
        BenchRefusal{"UnknownTarget", {"face", "--target", "VAX"}, "no instruction set VAX here"},
        BenchRefusal{"UnknownWord", {"face", "--fast"}, "bench takes a network name"},
        BenchRefusal{"UnknownNetwork", {"faces"}, "expected a network name"}),
    [](const auto& testCase) { return testCase.param.name; });

// A command line that run must turn down. The expected status is part of the case, because wrong
// words or input contents end with kExitUsage and files that can't be opened with kExitFailure.
struct Refusal {
    std::string name;
    // "@short", "@ragged" and "@out" are likewise replaced by paths when the test runs, since a
    // path depends on the running test and can't be known while the table is built.
    std::vector<std::string> words; // "@in" stands for a valid face input file
    int status;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class QuilloNnRefusal : public ::testing::TestWithParam<Refusal> {};

// Prepares all the input files for each case, whether it uses them or not, then fills in the paths
// and runs the command.
TEST_P(QuilloNnRefusal, ExitsWithItsStatusAndSaysWhy) {
    const std::string faceInput = writeFaceInput();
    const std::string shortInput = scratchPath("short.f32");
    // 100 floats is a well-formed file, but far from the 49152 the face network takes.
    const std::vector<float> few(100, 0.5f);
    std::string error;
    ASSERT_TRUE(quillo_nn::writeFloats(shortInput, few.data(), few.size(), error));
    // Five bytes is not a multiple of four, so the file can't be whole floats. The stream is a
    // temporary and closes at the end of its statement, so the bytes are written out before the
    // tool reads them.
    const std::string ragged = scratchPath("ragged.f32");
    { std::ofstream(ragged, std::ios::binary) << "12345"; }

    // A copy, because the parameter is const and shared with the table.
    std::vector<std::string> words = GetParam().words;
    for (std::string& word : words) {
        // Only whole words are replaced; network names, options and literal paths pass through as
        // they are.
        if (word == "@in") {
            word = faceInput;
        } else if (word == "@short") {
            word = shortInput;
        } else if (word == "@ragged") {
            word = ragged;
        } else if (word == "@out") {
            word = scratchPath("refusal_out.f32");
        }
    }
    std::string message;
    EXPECT_EQ(runTool(words, &message), GetParam().status);
    // The text itself is not compared; the tool just has to say something.
    EXPECT_FALSE(message.empty());
}

// Index 91 is the first one refused, as the dump of tensor 90 above succeeds. "9x" checks that a
// number followed by other characters is refused, and the last two cases use a directory that
// doesn't exist to make reading or writing fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuilloNnRefusal,
    ::testing::Values(
        Refusal{"InputOfWrongSize", {"face", "@short", "@out"}, quillo_nn::kExitUsage},
        Refusal{"InputOfSquareSizeForFace",
                {"face", QUILLO_MODEL_DATA_DIR "/seg_square_person_input.f32", "@out"},
                quillo_nn::kExitUsage},
        Refusal{"InputNotWholeFloats", {"face", "@ragged", "@out"}, quillo_nn::kExitUsage},
        Refusal{"UnknownNetwork", {"faces", "@in", "@out"}, quillo_nn::kExitUsage},
        Refusal{"NoOutputFile", {"face", "@in"}, quillo_nn::kExitUsage},
        Refusal{"SecondOutputOfOneOutputNetwork",
                {"landscape", "@in", "@out", "@out"},
                quillo_nn::kExitUsage},
        Refusal{"TensorIndexPastTheTable",
                {"face", "@in", "@out", "--tensor", "91", "@out"},
                quillo_nn::kExitUsage},
        Refusal{"TensorIndexNotANumber",
                {"face", "@in", "@out", "--tensor", "9x", "@out"},
                quillo_nn::kExitUsage},
        Refusal{
            "TensorWithoutFile", {"face", "@in", "@out", "--tensor", "3"}, quillo_nn::kExitUsage},
        Refusal{
            "MissingInputFile", {"face", "/nonexistent/in.f32", "@out"}, quillo_nn::kExitFailure},
        Refusal{
            "UnwritableOutput", {"face", "@in", "/nonexistent/out.f32"}, quillo_nn::kExitFailure}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace
