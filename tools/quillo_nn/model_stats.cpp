/*
 * Totals a network's elements, ops per opcode and multiply-adds by walking its descriptor's shape
 * and op tables, with computeStats adding up what multiplyAddsOf derives for each op from its
 * shapes and kernel window.
 */
#include "tools/quillo_nn/model_stats.h"

#include "fx/nn/op_params.h"
#include "fx/nn/tensor_shape.h"

namespace quillo_nn {

// in0 and out are used as shape indices before the opcode is looked at, so they must be valid for
// every op, even one that counts 0.
std::int64_t multiplyAddsOf(const fx::OpRecord& r, const fx::ModelDesc& desc) {
    const fx::TensorShape& in = desc.shapes[r.in0];
    const fx::TensorShape& out = desc.shapes[r.out];
    const fx::WindowParams w = fx::ConvParams::of(r).window;
    const std::int64_t taps = std::int64_t{w.kernelH} * w.kernelW;
    switch (static_cast<fx::OpCode>(r.opcode)) {
    case fx::OpCode::Conv2D:
        // An output of 1x4x4x8 with a 3x3 kernel over 3 input channels gives 128 * 9 * 3 = 3456.
        return static_cast<std::int64_t>(fx::elementCount(out)) * taps * in.c;
    case fx::OpCode::DepthwiseConv2D:
        // Each output value reads a single input channel, so in.c is no factor here.
        return static_cast<std::int64_t>(fx::elementCount(out)) * taps;
    case fx::OpCode::TransposeConv:
        // Every input value meets every tap of every output channel once.
        return static_cast<std::int64_t>(fx::elementCount(in)) * taps * out.c;
    default:
        return 0;
    }
}

ModelStats computeStats(const fx::ModelDesc& desc) {
    ModelStats stats;
    stats.tensors = desc.numShapes;
    stats.ops = desc.numOps;
    stats.weightElements = desc.numWeights;
    for (std::int32_t i = 0; i < desc.numShapes; ++i) {
        stats.tensorElements += static_cast<std::int64_t>(fx::elementCount(desc.shapes[i]));
    }
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        const fx::OpRecord& r = desc.ops[i];
        // An opcode outside the array is left out of the histogram but still counted in stats.ops.
        if (r.opcode >= 0 && r.opcode <= fx::kMaxOpcode) {
            ++stats.opsByOpcode[static_cast<std::size_t>(r.opcode)];
        }
        stats.multiplyAdds += multiplyAddsOf(r, desc);
    }
    return stats;
}

} // namespace quillo_nn
