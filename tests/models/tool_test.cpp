// Covers: tools/quillo_nn/run_command.cpp, tools/quillo_nn/raw_floats.cpp (in process).
// quillo-nn's run command in process: which tensors land in which files, and
// the exit status of every refusal.

#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "tools/quillo_nn/commands.h"
#include "tools/quillo_nn/raw_floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests run side by side (ctest -j), and so may other build trees' runs:
// each test of each run keeps its files apart.
std::string scratchPath(const std::string& name) {
    static const std::string run = std::to_string(std::random_device{}());
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string owner = test != nullptr ? std::string(test->name()) + "_" : std::string();
    // A parameterised test's name has a slash in it.
    std::replace(owner.begin(), owner.end(), '/', '_');
    return ::testing::TempDir() + "quillo_nn_tool_" + run + "_" + owner + name;
}

std::vector<float> readBack(const std::string& path) {
    std::string error;
    auto values = quillo_nn::readFloats(path, error);
    EXPECT_TRUE(values.has_value()) << error;
    return values.value_or(std::vector<float>{});
}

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
    std::vector<float> input(128 * 128 * 3);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<float>((i / 3) % 128) / 64.0f - 1.0f;
    }
    const std::string path = scratchPath("face_in.f32");
    std::string error;
    EXPECT_TRUE(quillo_nn::writeFloats(path, input.data(), input.size(), error)) << error;
    return path;
}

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

    const std::vector<float> boxes = readBack(out0);
    const std::vector<float> scores = readBack(out1);
    EXPECT_EQ(boxes.size(), 896u * 16u);
    EXPECT_EQ(scores.size(), 896u);
    EXPECT_EQ(readBack(dumpBoxes), boxes) << "output0 is tensor 90";
    EXPECT_EQ(readBack(dumpScores), scores) << "output1 is tensor 89";
    EXPECT_EQ(readBack(dumpInput), readBack(in)) << "tensor 0 is the input as given";
}

TEST(QuilloNnRun, WritesTensorsTheFastPathFoldsAway) {
    const std::string in = writeFaceInput();
    const std::string out0 = scratchPath("boxes_fold.f32");
    fx::Net net;
    ASSERT_TRUE(net.load(fx::kFaceModel));
    const std::vector<float> input = readBack(in);
    std::copy(input.begin(), input.end(), net.input());
    net.run();
    std::int32_t folded = -1;
    for (std::int32_t index = 0; index < net.tensorCount() && folded < 0; ++index) {
        if (!net.written(index)) {
            folded = index;
        }
    }
    ASSERT_GE(folded, 0) << "the face network has a convolution folded into its activation";
    net.runPlain();
    const std::vector<float> plain(net.tensor(folded),
                                   net.tensor(folded) + fx::elementCount(net.shape(folded)));

    const std::string dump = scratchPath("folded.f32");
    ASSERT_EQ(runTool({"face", in, out0, "--tensor", std::to_string(folded), dump}),
              quillo_nn::kExitOk);
    EXPECT_EQ(readBack(dump), plain);
}

struct Refusal {
    std::string name;
    std::vector<std::string> words; // "@in" stands for a valid face input file
    int status;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class QuilloNnRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(QuilloNnRefusal, ExitsWithItsStatusAndSaysWhy) {
    const std::string faceInput = writeFaceInput();
    const std::string shortInput = scratchPath("short.f32");
    const std::vector<float> few(100, 0.5f);
    std::string error;
    ASSERT_TRUE(quillo_nn::writeFloats(shortInput, few.data(), few.size(), error));
    const std::string ragged = scratchPath("ragged.f32");
    { std::ofstream(ragged, std::ios::binary) << "12345"; }

    std::vector<std::string> words = GetParam().words;
    for (std::string& word : words) {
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
    EXPECT_FALSE(message.empty());
}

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
