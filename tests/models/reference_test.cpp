// Covers: fx/nn/models/seg_square_model.cpp, fx/nn/net.cpp and its plain kernels,
//   tools/quillo_nn/raw_floats.cpp.
// The square segmentation network against outputs of an independent engine
// on the same published weights (tests/models/data/README.md).

#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "tools/quillo_nn/raw_floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// std::to_string would print six decimals and show an error of 2e-7 as zero; three significant
// digits keep it readable.
std::string scientific(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// ASSERT needs a function returning void, so a failed read is reported with EXPECT and gives an
// empty vector, which the callers' size checks then stop on.
std::vector<float> referenceFile(const std::string& name) {
    std::string error;
    auto values = quillo_nn::readFloats(std::string(QUILLO_MODEL_DATA_DIR) + "/" + name, error);
    EXPECT_TRUE(values.has_value()) << error;
    return values.value_or(std::vector<float>{});
}

// The network is loaded and run once for the suite, and the tests compare the tensors it leaves
// behind.
class SquareReference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = new fx::Net;
        ASSERT_TRUE(net_->load(fx::kSegSquareModel));
        const std::vector<float> input = referenceFile("seg_square_person_input.f32");
        ASSERT_EQ(input.size(), fx::elementCount(net_->shape(net_->inputIndex())));
        std::copy(input.begin(), input.end(), net_->input());
        net_->run();
    }
    static void TearDownTestSuite() {
        delete net_;
        net_ = nullptr;
    }

    // The transposed convolution's output, which the last op turns into probabilities.
    static std::vector<float> logits() {
        // Finds the logits as the input of the last op, which holds only while that op is the
        // sigmoid; hence the check.
        const fx::OpRecord& last = net_->ops().back().record;
        EXPECT_EQ(last.opcode, static_cast<std::int32_t>(fx::OpCode::Sigmoid));
        const float* data = net_->tensor(last.in0);
        return {data, data + fx::elementCount(net_->shape(last.in0))};
    }

    // Returns a copy, as logits() does, so that the values survive a later run that writes the
    // same buffers.
    static std::vector<float> probabilities() {
        const float* data = net_->output(0);
        return {data, data + fx::elementCount(net_->shape(net_->outputIndex0()))};
    }

    static fx::Net* net_;
};

fx::Net* SquareReference::net_ = nullptr;

TEST_F(SquareReference, ProbabilitiesAgreeAtEveryPixel) {
    const std::vector<float> expected = referenceFile("seg_square_person_output.f32");
    const std::vector<float> actual = probabilities();
    ASSERT_EQ(actual.size(), expected.size());
    double sum = 0.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double error = std::fabs(double{actual[i]} - expected[i]);
        sum += error;
        worst = std::max(worst, error);
    }
    const double mean = sum / static_cast<double>(actual.size());
    RecordProperty("max_abs_error", scientific(worst));
    RecordProperty("mean_abs_error", scientific(mean));
    // Engines summing in other orders stay near 1e-3; a wrong padding, resize
    // or weight layout is a hundred times off.
    EXPECT_LT(worst, 1e-3);
    // Fifty times tighter than the limit on the worst pixel, so a small error spread over the
    // whole picture fails as well.
    EXPECT_LT(mean, 2e-5);
}

TEST_F(SquareReference, LogitsAgreeRelativeToTheirSize) {
    const std::vector<float> expected = referenceFile("seg_square_person_logits.f32");
    const std::vector<float> actual = logits();
    ASSERT_EQ(actual.size(), expected.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Relative above a magnitude of 1, absolute below it. 20.05 against 20 counts as 0.0025;
        // 0.012 against 0.01 counts as 0.002 and not as 0.2.
        const double scale = std::max(std::fabs(double{expected[i]}), 1.0);
        worst = std::max(worst, std::fabs(double{actual[i]} - expected[i]) / scale);
    }
    RecordProperty("max_relative_logit_error", scientific(worst));
    EXPECT_LT(worst, 5e-3);
}

// Stricter than comparing floats, as 0.0 and -0.0 differ here. The second buffer must hold at
// least as many values as the first.
bool sameBits(const std::vector<float>& a, const float* b) {
    return std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

// Nothing may carry over from an earlier run or depend on memory left over.
TEST_F(SquareReference, RunsGiveTheSameBits) {
    // Both copies must be taken before the second run overwrites the tensors.
    const std::vector<float> first = probabilities();
    const std::vector<float> firstLogits = logits();
    net_->run();
    EXPECT_TRUE(sameBits(first, net_->output(0)));
    EXPECT_TRUE(sameBits(firstLogits, logits().data()));

    fx::Net fresh;
    ASSERT_TRUE(fresh.load(fx::kSegSquareModel));
    // The input is read back from the network that has already run twice, so this also relies on a
    // run leaving its input unchanged.
    std::copy(net_->input(), net_->input() + fx::elementCount(fresh.shape(0)), fresh.input());
    fresh.run();
    EXPECT_TRUE(sameBits(first, fresh.output(0)));
}

} // namespace
