// Covers: fx/nn/models/, tools/quillo_nn/model_catalog.cpp, tools/quillo_nn/model_stats.cpp.
// The embedded descriptors against the published facts of each network:
// sizes, op mix, memory and arithmetic, and the layout of their outputs.

#include "fx/nn/models/model_facts.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "fx/nn/op_params.h"
#include "tools/quillo_nn/model_catalog.h"
#include "tools/quillo_nn/model_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace fx {

// Found by the test framework beside the type it prints.
void PrintTo(const ModelFacts& facts, std::ostream* os) {
    *os << facts.name;
}

} // namespace fx

namespace {

using fx::OpCode;
using fx::TensorShape;

using fx::ModelFacts;

// Each TEST_P below runs once per entry of fx::kModelFacts, with the expected values taken from
// that entry. The plain TESTs at the end use the same name but need no parameter, so they run
// once.
class ModelTables : public ::testing::TestWithParam<ModelFacts> {};

TEST_P(ModelTables, DescriptorHasThePublishedSizes) {
    const ModelFacts& f = GetParam();
    const quillo_nn::ModelStats stats = quillo_nn::computeStats(*f.desc);
    EXPECT_EQ(stats.tensors, f.tensors);
    EXPECT_EQ(stats.ops, f.ops);
    EXPECT_EQ(stats.weightElements, f.weights);
    EXPECT_EQ(stats.tensorElements, f.tensorElements);
    EXPECT_EQ(stats.multiplyAdds, f.multiplyAdds);
    // Goes through each opcode, not just the listed ones: an opcode absent from the facts keeps
    // expected at 0, so an op of an unlisted kind fails too.
    for (int opcode = 0; opcode <= fx::kMaxOpcode; ++opcode) {
        std::int64_t expected = 0;
        for (std::int32_t k = 0; k < f.numOpCounts; ++k) {
            if (f.opCounts[k].code == static_cast<OpCode>(opcode)) {
                expected = f.opCounts[k].count;
            }
        }
        EXPECT_EQ(stats.opsByOpcode[static_cast<std::size_t>(opcode)], expected)
            << fx::opcodeName(opcode);
    }
}

// Walks the ops in stored order with two running values: the tensors written so far, starting with
// the input, and the offset where the next weights must begin. An op that reads a tensor before
// its writer has come up fails here.
TEST_P(ModelTables, FollowsTheGraphConventions) {
    const ModelFacts& f = GetParam();
    const fx::ModelDesc& d = *f.desc;
    EXPECT_EQ(d.input, 0);
    EXPECT_EQ(d.numOutputs, f.numOutputs);
    EXPECT_EQ(d.output0, d.numShapes - 1);
    // The outputs are the highest tensor indices: the first is the last tensor, the second the one
    // before it, and -1 stands for no second output.
    EXPECT_EQ(d.output1, f.numOutputs == 2 ? d.numShapes - 2 : -1);
    std::set<std::int32_t> written = {d.input};
    std::int32_t nextWeight = 0;
    for (std::int32_t i = 0; i < d.numOps; ++i) {
        const fx::OpRecord& r = d.ops[i];
        SCOPED_TRACE("op " + std::to_string(i));
        EXPECT_TRUE(written.contains(r.in0));
        EXPECT_TRUE(r.in1 == -1 || written.contains(r.in1));
        EXPECT_TRUE(written.insert(r.out).second) << "tensor written twice";
        const auto code = static_cast<OpCode>(r.opcode);
        if (code == OpCode::Conv2D || code == OpCode::DepthwiseConv2D) {
            EXPECT_EQ(fx::ConvParams::of(r).window.activation, 0) << "activations are separate ops";
        }
        if (code == OpCode::Add) {
            EXPECT_EQ(fx::ElementwiseParams::of(r).activation, 0) << "activations are separate ops";
        }
        if (code == OpCode::MaxPool) {
            EXPECT_EQ(fx::PoolParams::of(r).window.activation, 0) << "activations are separate ops";
        }
        if (code == OpCode::Conv2D || code == OpCode::DepthwiseConv2D ||
            code == OpCode::TransposeConv) {
            // Weights then bias, op after op, with no gaps.
            const fx::ConvParams p = fx::ConvParams::of(r);
            // A depthwise kernel sees one input channel per output channel, the others see all
            // input channels. A 3x3 Conv2D from 16 to 24 channels takes 3 * 3 * 16 * 24 = 3456
            // weights and then 24 biases, so the next op's weights start 3480 further on.
            const std::int32_t perOut = code == OpCode::DepthwiseConv2D ? 1 : d.shapes[r.in0].c;
            EXPECT_EQ(p.weightOffset, nextWeight);
            nextWeight += p.window.kernelH * p.window.kernelW * perOut * d.shapes[r.out].c;
            EXPECT_EQ(p.biasOffset, nextWeight);
            nextWeight += d.shapes[r.out].c;
        }
    }
    // The last bias must end exactly where the weight table ends. The set holds the input and one
    // tensor per op, so a shape that no op writes leaves it short.
    EXPECT_EQ(nextWeight, d.numWeights);
    EXPECT_EQ(static_cast<std::int32_t>(written.size()), d.numShapes);
}

TEST_P(ModelTables, LoadsWithOutputsOfTheDocumentedShapes) {
    const ModelFacts& f = GetParam();
    fx::Net net;
    ASSERT_TRUE(net.load(*f.desc));
    EXPECT_EQ(net.tensorCount(), f.tensors);
    EXPECT_EQ(static_cast<std::int64_t>(net.ops().size()), f.ops);
    // Counts what the loaded ops hold, bias included, against the same total that the descriptor's
    // statistics are held to.
    std::int64_t loadedWeights = 0;
    for (const fx::Op& op : net.ops()) {
        loadedWeights += static_cast<std::int64_t>(op.weights.size() + op.bias.size());
    }
    EXPECT_EQ(loadedWeights, f.weights);
    EXPECT_EQ(net.shape(net.inputIndex()), f.input);
    EXPECT_EQ(net.shape(net.outputIndex0()), f.output0);
    EXPECT_EQ(net.shape(net.outputIndex1()), f.output1);
    if (f.numOutputs == 1) {
        EXPECT_EQ(net.output(0), net.output(1)) << "one output answers the same buffer";
    } else {
        EXPECT_NE(net.output(0), net.output(1));
    }
}

// The returned string becomes part of the test name, so the names in the facts must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Embedded, ModelTables, ::testing::ValuesIn(fx::kModelFacts),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ModelTables, CatalogNamesEveryNetwork) {
    for (const ModelFacts& f : fx::kModelFacts) {
        const quillo_nn::NamedModel* model = quillo_nn::findModel(f.name);
        ASSERT_NE(model, nullptr) << f.name;
        // Compares addresses: the catalog must point at the embedded descriptor itself, and an
        // equal copy would fail.
        EXPECT_EQ(model->desc, f.desc);
    }
    EXPECT_EQ(quillo_nn::findModel("Square"), nullptr);
}

// 16 * 16 cells with 2 anchors and 8 * 8 cells with 6 make 512 + 384 = 896 scores; 16 values for
// each box make 14336.
TEST(ModelTables, FaceOutputsHoldAllAnchors) {
    const TensorShape boxes = fx::kFaceModel.shapes[fx::kFaceModel.output0];
    const TensorShape scores = fx::kFaceModel.shapes[fx::kFaceModel.output1];
    EXPECT_EQ(fx::elementCount(boxes), 14336u);
    EXPECT_EQ(fx::elementCount(scores), 896u);
}

TEST(ModelTables, LandscapeDiffersFromSquareOnlyInHeight) {
    const fx::ModelDesc& square = fx::kSegSquareModel;
    const fx::ModelDesc& landscape = fx::kSegLandscapeModel;
    ASSERT_EQ(square.numShapes, landscape.numShapes);
    std::set<std::int32_t> heights;
    for (std::int32_t i = 0; i < square.numShapes; ++i) {
        const TensorShape& s = square.shapes[i];
        const TensorShape& l = landscape.shapes[i];
        EXPECT_EQ(l.w, s.w) << "tensor " << i;
        EXPECT_EQ(l.c, s.c) << "tensor " << i;
        // Heights shrink by 144 / 256, so 128 becomes 72 and 16 becomes 9. A height of 1 is kept
        // apart because integer division would turn it into 0.
        EXPECT_EQ(l.h, s.h == 1 ? 1 : s.h * 144 / 256) << "tensor " << i;
        heights.insert(l.h);
    }
    // 144 halved four times, plus the height of 1; this also shows that none of the divisions
    // above had to round.
    EXPECT_EQ(heights, (std::set<std::int32_t>{1, 9, 18, 36, 72, 144}));
    for (std::int32_t i = 0; i < square.numOps; ++i) {
        const fx::OpRecord& s = square.ops[i];
        const fx::OpRecord& l = landscape.ops[i];
        EXPECT_EQ(s.opcode, l.opcode);
        EXPECT_EQ(s.in0, l.in0);
        EXPECT_EQ(s.in1, l.in1);
        EXPECT_EQ(s.out, l.out);
        if (s.opcode == static_cast<std::int32_t>(OpCode::GlobalAvgPool)) {
            continue; // full-size windows in one, zeros in the other
        }
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(s.params[k], l.params[k]) << "op " << i << " word " << k;
        }
    }
}

} // namespace
