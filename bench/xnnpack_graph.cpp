/*
 * Turns a network descriptor into an XNNPACK subgraph op by op, makes a runtime of it and invokes
 * that. build first decides which tensors need buffers owned here, then defines values, then
 * nodes, and last hands the buffers' addresses to the runtime. A tensor's index in the descriptor
 * doubles as its external value id, which ties flags, buffers_ and ids together. Flat joins get no
 * node: build records them in joins_ and run copies them after the graph. build must have
 * succeeded before run, and buffers_ must keep its storage from then on.
 */
#include "xnnpack_graph.h"

#include "fx/nn/half.h"
#include "fx/nn/op_params.h"
#include "fx/nn/tensor_shape.h"

#include <cstring>
#include <limits>
#include <xnnpack.h>

namespace bench {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Range {
    float min, max;
};

// Every activation code other than Relu and Relu6 gives infinite limits, which XNNPACK takes as no
// clamping.
Range rangeOf(std::int32_t activation) {
    if (activation == static_cast<std::int32_t>(fx::Activation::Relu)) {
        return {0.0f, kInf};
    }
    if (activation == static_cast<std::int32_t>(fx::Activation::Relu6)) {
        return {0.0f, 6.0f};
    }
    return {-kInf, kInf};
}

// Leading and trailing padding of a window, split as our kernels split it.
struct Split {
    std::uint32_t before, after;
};

// Padding is what the windows cover beyond the input, and an odd total puts the extra pixel after.
// Input 256, kernel 3, stride 2, output 128: 127 * 2 + 3 - 256 = 1, so 0 before and 1 after. With
// kernel 1 the total is -1, which the test turns into no padding before the unsigned casts.
Split windowPadding(bool same, std::int64_t outSize, std::int64_t stride, std::int64_t kernel,
                    std::int64_t inSize) {
    const std::int64_t total = same ? (outSize - 1) * stride + kernel - inSize : 0;
    if (total <= 0) {
        return {0, 0};
    }
    return {static_cast<std::uint32_t>(total / 2), static_cast<std::uint32_t>(total - total / 2)};
}

} // namespace

// The runtime goes first, while the buffers and constants it points into still exist; it is null
// if build stopped before creating it.
XnnpackGraph::~XnnpackGraph() {
    if (runtime_ != nullptr) {
        xnn_delete_runtime(runtime_);
    }
}

// Tensors internal to the graph have an empty vector here, so the pointer is usable only for the
// input, the outputs and the tensors of a join.
float* XnnpackGraph::buffer(std::int32_t tensor) {
    return buffers_[static_cast<std::size_t>(tensor)].data();
}

// Call once per object: joins_ and constants_ are appended to and runtime_ is overwritten.
bool XnnpackGraph::build(const fx::ModelDesc& desc) {
    if (xnn_initialize(nullptr) != xnn_status_success) {
        error_ = "xnn_initialize failed";
        return false;
    }
    const auto count = static_cast<std::size_t>(desc.numShapes);
    const auto shapeOf = [&](std::int32_t t) { return desc.shapes[t]; };
    input_ = desc.input;
    output0_ = desc.output0;
    // With a single output both indices name the same tensor, so output(1) returns the same buffer
    // as output(0).
    output1_ = desc.numOutputs >= 2 ? desc.output1 : desc.output0;

    // Tensors that leave the graph: the input, the outputs and both sides of
    // every flat join.
    std::vector<std::uint32_t> flags(count, 0);
    std::vector<bool> joined(count, false);
    flags[static_cast<std::size_t>(input_)] = XNN_VALUE_FLAG_EXTERNAL_INPUT;
    for (std::int32_t i = 0; i < desc.numOps; ++i) {
        const fx::OpRecord& r = desc.ops[i];
        if (r.opcode == static_cast<std::int32_t>(fx::OpCode::Concat)) {
            // With channels last in memory, a channel join interleaves its inputs pixel by pixel,
            // which the end-to-end copies in run cannot do.
            if (fx::ConcatParams::of(r).alongChannels()) {
                error_ = "channel concatenation";
                return false;
            }
            joins_.push_back({r.in0, r.in1, r.out});
            joined[static_cast<std::size_t>(r.out)] = true;
            // Both sides must be external outputs; otherwise their values would stay in XNNPACK's
            // own workspace, out of reach of the copy in run.
            flags[static_cast<std::size_t>(r.in0)] = XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
            flags[static_cast<std::size_t>(r.in1)] = XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
        }
    }
    for (const std::int32_t out : {output0_, output1_}) {
        // A joined output is written by run, not by the graph, so it needs a buffer but must not
        // be declared to XNNPACK.
        if (!joined[static_cast<std::size_t>(out)]) {
            flags[static_cast<std::size_t>(out)] = XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
        }
    }
    buffers_.resize(count);
    for (std::size_t t = 0; t < count; ++t) {
        if (flags[t] != 0 || joined[t]) {
            buffers_[t].assign(fx::elementCount(desc.shapes[t]), 0.0f);
        }
    }

    xnn_subgraph_t graph = nullptr;
    // Reserving count external ids lets each flagged tensor keep its own index as its id; the
    // other values get ids from XNNPACK.
    if (xnn_create_subgraph(static_cast<std::uint32_t>(count), 0, &graph) != xnn_status_success) {
        error_ = "xnn_create_subgraph failed";
        return false;
    }
    std::vector<std::uint32_t> ids(count, XNN_INVALID_VALUE_ID);
    // A refused definition leaves the id invalid, and the failure surfaces when an op that uses
    // the value is refused.
    const auto define = [&](std::vector<std::size_t> dims, const void* data, std::uint32_t external,
                            std::uint32_t valueFlags) {
        std::uint32_t id = XNN_INVALID_VALUE_ID;
        xnn_define_tensor_value(graph, xnn_datatype_fp32, dims.size(), dims.data(), data, external,
                                valueFlags, &id);
        return id;
    };
    for (std::size_t t = 0; t < count; ++t) {
        if (joined[t]) {
            continue;
        }
        const fx::TensorShape s = desc.shapes[t];
        ids[t] = define(
            {std::size_t(s.n), std::size_t(s.h), std::size_t(s.w), std::size_t(s.c)}, nullptr,
            flags[t] != 0 ? static_cast<std::uint32_t>(t) : XNN_INVALID_VALUE_ID, flags[t]);
    }
    const auto constant = [&](std::int32_t offset, std::size_t n, std::vector<std::size_t> dims) {
        // XNNPACK keeps the pointer to static data, so the floats must outlive this call. Growing
        // constants_ moves the inner vectors but not their heap storage, so pointers handed out
        // earlier stay valid.
        std::vector<float>& values = constants_.emplace_back(n);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = fx::halfToFloat(desc.weights[offset + static_cast<std::int32_t>(i)]);
        }
        return define(std::move(dims), values.data(), XNN_INVALID_VALUE_ID, 0);
    };

    // From here failures clear ok instead of returning, so that the subgraph is deleted on every
    // path.
    bool ok = true;
    for (std::int32_t i = 0; i < desc.numOps && ok; ++i) {
        const fx::OpRecord& r = desc.ops[i];
        // Convolutions and pools share the window words; Add and Mul keep
        // their activation in the same word as the window's.
        const fx::ConvParams c = fx::ConvParams::of(r);
        // Decoded before the opcode is looked at, so these values have meaning only in the cases
        // that use them.
        const fx::WindowParams& w = c.window;
        const fx::TensorShape in = shapeOf(r.in0);
        const fx::TensorShape out = shapeOf(r.out);
        const std::uint32_t x = ids[static_cast<std::size_t>(r.in0)];
        const std::uint32_t y = ids[static_cast<std::size_t>(r.out)];
        const auto cin = static_cast<std::size_t>(in.c);
        const auto cout = static_cast<std::size_t>(out.c);
        const auto kh = static_cast<std::size_t>(w.kernelH);
        const auto kw = static_cast<std::size_t>(w.kernelW);
        const bool same = w.padding == static_cast<std::int32_t>(fx::Padding::Same);
        const Range range = rangeOf(w.activation);
        // Stays at success for Concat and for ops refused below without asking XNNPACK, so the
        // reason they put in error_ is not overwritten.
        xnn_status status = xnn_status_success;
        switch (static_cast<fx::OpCode>(r.opcode)) {
        case fx::OpCode::Conv2D:
        case fx::OpCode::DepthwiseConv2D: {
            const bool depthwise =
                r.opcode == static_cast<std::int32_t>(fx::OpCode::DepthwiseConv2D);
            const Split ph = windowPadding(same, out.h, w.strideH, w.kernelH, in.h);
            const Split pw = windowPadding(same, out.w, w.strideW, w.kernelW, in.w);
            const std::uint32_t bias = constant(c.biasOffset, cout, {cout});
            if (depthwise) {
                // One kh x kw filter per channel, with depth multiplier 1, so cout is also the
                // input channel count. A 3x3 kernel on 16 channels reads 144 weights, where a full
                // 16 to 16 convolution reads 2304.
                const std::uint32_t filter =
                    constant(c.weightOffset, kh * kw * cout, {1, kh, kw, cout});
                // XNNPACK takes padding as top, right, bottom, left, hence the alternation of ph
                // and pw.
                status = xnn_define_depthwise_convolution_2d(
                    graph, ph.before, pw.after, ph.after, pw.before, w.kernelH, w.kernelW,
                    w.strideH, w.strideW, 1, 1, 1, cout, range.min, range.max, x, filter, bias, y,
                    0);
            } else {
                const std::uint32_t filter =
                    constant(c.weightOffset, cout * kh * kw * cin, {cout, kh, kw, cin});
                status = xnn_define_convolution_2d(graph, ph.before, pw.after, ph.after, pw.before,
                                                   w.kernelH, w.kernelW, w.strideH, w.strideW, 1, 1,
                                                   1, cin, cout, range.min, range.max, x, filter,
                                                   bias, y, 0);
            }
            break;
        }
        case fx::OpCode::TransposeConv: {
            // Here padding crops: the full result is stride * (in - 1) + kernel long, and the
            // excess over the output is cut off. Input 64, stride 2, kernel 3, output 128: 3 + 126
            // - 128 = 1, cut from the far end.
            const std::int64_t totalH = w.kernelH + w.strideH * (in.h - 1) - out.h;
            const std::int64_t totalW = w.kernelW + w.strideW * (in.w - 1) - out.w;
            const auto half = [](std::int64_t total) {
                return total > 0 ? Split{static_cast<std::uint32_t>(total / 2),
                                         static_cast<std::uint32_t>(total - total / 2)}
                                 : Split{0, 0};
            };
            const Split ph = half(totalH);
            const Split pw = half(totalW);
            const std::uint32_t filter =
                constant(c.weightOffset, cout * kh * kw * cin, {cout, kh, kw, cin});
            const std::uint32_t bias = constant(c.biasOffset, cout, {cout});
            status = xnn_define_deconvolution_2d(
                graph, ph.before, pw.after, ph.after, pw.before, 0, 0, w.kernelH, w.kernelW,
                w.strideH, w.strideW, 1, 1, 1, cin, cout, -kInf, kInf, x, filter, bias, y, 0);
            break;
        }
        case fx::OpCode::HardSwish:
            status = xnn_define_hardswish(graph, x, y, 0);
            break;
        case fx::OpCode::Relu:
            status = xnn_define_clamp(graph, 0.0f, kInf, x, y, 0);
            break;
        case fx::OpCode::Relu6:
            status = xnn_define_clamp(graph, 0.0f, 6.0f, x, y, 0);
            break;
        case fx::OpCode::Sigmoid:
            status = xnn_define_sigmoid(graph, x, y, 0);
            break;
        case fx::OpCode::Add:
            status = xnn_define_add2(graph, range.min, range.max, x,
                                     ids[static_cast<std::size_t>(r.in1)], y, 0);
            break;
        case fx::OpCode::Mul:
            // XNNPACK broadcasts dimensions of size 1, so a 1x1 map of channel weights can scale a
            // whole feature map.
            status = xnn_define_multiply2(graph, range.min, range.max, x,
                                          ids[static_cast<std::size_t>(r.in1)], y, 0);
            break;
        case fx::OpCode::GlobalAvgPool:
            status = xnn_define_global_average_pooling_2d(graph, -kInf, kInf, x, y, 0);
            break;
        case fx::OpCode::MaxPool: {
            const Split ph = windowPadding(same, out.h, w.strideH, w.kernelH, in.h);
            const Split pw = windowPadding(same, out.w, w.strideW, w.kernelW, in.w);
            status = xnn_define_max_pooling_2d(graph, ph.before, pw.after, ph.after, pw.before,
                                               w.kernelH, w.kernelW, w.strideH, w.strideW, 1, 1,
                                               range.min, range.max, x, y, 0);
            break;
        }
        case fx::OpCode::Resize: {
            if (fx::ResizeParams::of(r).nearest()) {
                error_ = "nearest resize";
                ok = false;
                break;
            }
            const fx::ResizeParams rp = fx::ResizeParams::of(r);
            // No flag means half-pixel centres, and alignCorners wins if both are set. Going from
            // 2 to 4 columns, output column 1 samples the input at 0.33 with aligned corners, 0.5
            // in legacy mode and 0.25 with half-pixel centres.
            const std::uint32_t resizeFlags =
                (rp.alignCorners != 0 ? XNN_FLAG_ALIGN_CORNERS : 0) |
                (rp.halfPixelCenters == 0 && rp.alignCorners == 0 ? XNN_FLAG_TENSORFLOW_LEGACY_MODE
                                                                  : 0);
            status = xnn_define_static_resize_bilinear_2d(graph, std::size_t(out.h),
                                                          std::size_t(out.w), x, y, resizeFlags);
            break;
        }
        case fx::OpCode::Pad: {
            const fx::PadParams pad = fx::PadParams::of(r);
            const std::size_t before[4] = {0, std::size_t(pad.rowsBefore),
                                           std::size_t(pad.columnsBefore),
                                           std::size_t(pad.channelsBefore)};
            // The record holds only the leading padding; the trailing part follows from the
            // shapes. Going from 16 to 32 channels with 0 before gives 16 after. The output must
            // be at least input plus leading padding, or the unsigned value wraps.
            const std::size_t after[4] = {0, std::size_t(out.h - in.h - pad.rowsBefore),
                                          std::size_t(out.w - in.w - pad.columnsBefore),
                                          std::size_t(out.c - in.c - pad.channelsBefore)};
            status = xnn_define_static_constant_pad(graph, before, after, 0.0f, x, y, 0);
            break;
        }
        case fx::OpCode::Reshape: {
            const std::size_t dims[4] = {std::size_t(out.n), std::size_t(out.h), std::size_t(out.w),
                                         std::size_t(out.c)};
            status = xnn_define_static_reshape(graph, 4, dims, x, y, 0);
            break;
        }
        case fx::OpCode::Concat:
            break; // a copy after the graph has run
        default:
            error_ = "opcode " + std::to_string(r.opcode);
            ok = false;
            break;
        }
        if (status != xnn_status_success) {
            error_ = "XNNPACK refused op " + std::to_string(i) + " (opcode " +
                     std::to_string(r.opcode) + ")";
            ok = false;
        }
    }
    // The null thread pool keeps inference on the calling thread.
    if (ok && xnn_create_runtime_v2(graph, nullptr, 0, &runtime_) != xnn_status_success) {
        error_ = "xnn_create_runtime_v2 failed";
        ok = false;
    }
    // The runtime no longer needs the subgraph once it is created, so it is released on success
    // and failure alike.
    xnn_delete_subgraph(graph);
    if (!ok) {
        return false;
    }
    std::vector<xnn_external_value> externals;
    for (std::size_t t = 0; t < count; ++t) {
        // The same test chose the external ids above, so each of those values gets its buffer.
        if (flags[t] != 0) {
            externals.push_back({static_cast<std::uint32_t>(t), buffers_[t].data()});
        }
    }
    if (xnn_setup_runtime(runtime_, externals.size(), externals.data()) != xnn_status_success) {
        error_ = "xnn_setup_runtime failed";
        return false;
    }
    return true;
}

// The joins must follow the invocation, since they read what it has just written; if it fails, the
// joined buffers keep their old contents.
bool XnnpackGraph::run() {
    if (xnn_invoke_runtime(runtime_) != xnn_status_success) {
        return false;
    }
    for (const Join& j : joins_) {
        // Sizes count floats, not bytes. Sides of 8 and 4 values fill target 0 to 7 and 8 to 11,
        // so the joined shape must hold the sum of both.
        const std::size_t first = buffers_[static_cast<std::size_t>(j.first)].size();
        const std::size_t second = buffers_[static_cast<std::size_t>(j.second)].size();
        float* target = buffer(j.out);
        std::memcpy(target, buffer(j.first), first * sizeof(float));
        std::memcpy(target + first, buffer(j.second), second * sizeof(float));
    }
    return true;
}

} // namespace bench
