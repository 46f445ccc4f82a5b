// Each kernel of the network runtime on the shapes the embedded networks run
// it on, through a one-op network so that the timing covers what Net::run does.

#include "fx/nn/model_desc.h"
#include "fx/nn/net.h"
#include "fx/nn/op_params.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

using fx::OpCode;
using fx::TensorShape;

// One benchmark case: the op, its shapes in n, h, w, c order and its packed parameters. A second
// shape whose n is 0 means the op takes one input.
struct KernelCase {
    OpCode code;
    TensorShape in;
    TensorShape out;
    fx::ParamWords params = {};
    TensorShape second = {}; // second operand of Add, Mul and Concat
};

// Decides both whether runKernel makes weights and whether it reports MAC/s, so an op with weights
// has to be listed here.
bool carriesWeights(OpCode code) {
    return code == OpCode::Conv2D || code == OpCode::DepthwiseConv2D ||
           code == OpCode::TransposeConv;
}

// The case's one op, reading tensor 0 and writing tensor 1.
fx::OpRecord recordOf(const KernelCase& s) {
    // Only the opcode, output index and parameters are set. runKernel then replaces the output
    // index, since a second operand takes tensor 1.
    fx::OpRecord record;
    record.opcode = static_cast<std::int32_t>(s.code);
    record.out = 1;
    std::copy(s.params.begin(), s.params.end(), record.params);
    return record;
}

// Reads the kernel size back out of the packed words, so it holds only for ops whose words are
// laid out as ConvParams. A 3x3 window gives 9.
std::int64_t tapsOf(const KernelCase& s) {
    const fx::WindowParams w = fx::ConvParams::of(recordOf(s)).window;
    return std::int64_t{w.kernelH} * w.kernelW;
}

// Counts the weights without the biases. A 1x1 convolution from 16 to 72 channels has 1 * 16 * 72
// = 1152; a depthwise 3x3 over 88 channels has 9 * 1 * 88 = 792.
std::size_t weightCount(const KernelCase& s) {
    const auto taps = static_cast<std::size_t>(tapsOf(s));
    const std::size_t cin =
        s.code == OpCode::DepthwiseConv2D ? 1 : static_cast<std::size_t>(s.in.c);
    return taps * cin * static_cast<std::size_t>(s.out.c);
}

// Multiply-adds per run for the convolutions (every tap, padding included).
double multiplyAdds(const KernelCase& s) {
    const auto taps = static_cast<double>(tapsOf(s));
    // A transposed convolution is counted from its input: each input value is spread over every
    // tap of each output channel. For 128x128x16 to one channel with a 2x2 window that is 262144 *
    // 4 * 1 = 1048576.
    if (s.code == OpCode::TransposeConv) {
        return static_cast<double>(fx::elementCount(s.in)) * taps * s.out.c;
    }
    // A depthwise output value reads one input channel, a plain convolution's reads all of them.
    // The 3x3 stem from 3 to 16 channels costs 27 per output value, and 262144 values make
    // 7077888.
    const double perOutput = s.code == OpCode::DepthwiseConv2D ? taps : taps * s.in.c;
    return static_cast<double>(fx::elementCount(s.out)) * perOutput;
}

// Small weights of both signs, so that values stay finite through every run.
std::vector<std::uint16_t> weightPattern(std::size_t count) {
    std::vector<std::uint16_t> halves(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Builds half-precision bits: odd indices set the sign bit, and the remainder stays within
        // the ten fraction bits, so the exponent is fixed and magnitudes lie in [0.0625, 0.125).
        // Index 1 gives 0xAC25, about -0.0648.
        halves[i] = static_cast<std::uint16_t>(((i & 1u) << 15) | (0x2C00u + (i * 37u) % 0x400u));
    }
    return halves;
}

// Builds a network of one op around the case, fills its inputs once and times only the runs. The
// tensors are numbered input, optional second operand, output.
void runKernel(benchmark::State& state, const KernelCase& kernel) {
    std::vector<TensorShape> shapes = {kernel.in};
    std::int32_t second = -1;
    if (kernel.second.n != 0) {
        shapes.push_back(kernel.second);
        second = 1;
    }
    shapes.push_back(kernel.out);
    // The output is the last shape, so its index is 1 for one input and 2 for two.
    const auto out = static_cast<std::int32_t>(shapes.size() - 1);

    fx::OpRecord record = recordOf(kernel);
    record.in1 = second;
    record.out = out;
    std::vector<std::uint16_t> weights;
    if (carriesWeights(kernel.code)) {
        // Weights and biases share one array, with one bias per output channel after the weights.
        weights = weightPattern(weightCount(kernel) + static_cast<std::size_t>(kernel.out.c));
        fx::ConvParams conv = fx::ConvParams::of(record);
        conv.weightOffset = 0;
        conv.biasOffset = static_cast<std::int32_t>(weightCount(kernel));
        const fx::ParamWords words = conv.words();
        // The offsets were set in an unpacked copy, so the words must be packed again into the
        // record or the op would keep the case's own offsets.
        std::copy(words.begin(), words.end(), record.params);
    }

    // The descriptor holds pointers into shapes, record and weights, so those must be complete by
    // now and must not be resized while it is in use.
    fx::ModelDesc desc;
    desc.shapes = shapes.data();
    desc.numShapes = static_cast<std::int32_t>(shapes.size());
    desc.ops = &record;
    desc.numOps = 1;
    desc.weights = weights.data();
    desc.numWeights = static_cast<std::int32_t>(weights.size());
    desc.input = 0;
    desc.output0 = out;

    fx::Net net;
    if (!net.load(desc)) {
        state.SkipWithError("descriptor refused");
        return;
    }
    // Every tensor before the output is an input, so this fills the second operand too.
    for (std::int32_t t = 0; t < out; ++t) {
        float* data = net.tensor(t);
        for (std::size_t i = 0; i < fx::elementCount(net.shape(t)); ++i) {
            // Values cycle through 13 steps from -0.75 to 0.75, giving activations both signs to
            // work on. The cast to int comes before the subtraction because an unsigned 0 - 6
            // would wrap.
            data[i] = static_cast<float>(static_cast<int>(i % 13) - 6) * 0.125f;
        }
    }
    for (auto _ : state) {
        net.run();
        // Together with the clobber below, this keeps the compiler from treating the results as
        // unused and dropping work.
        benchmark::DoNotOptimize(net.output(0));
        benchmark::ClobberMemory();
    }
    // Items are output values, so rates compare between cases by output size and not by arithmetic
    // done.
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(fx::elementCount(kernel.out)));
    if (carriesWeights(kernel.code)) {
        // The counter takes the multiply-adds of a single run; the flag makes the library scale
        // them by the iterations and divide by time.
        state.counters["MAC/s"] =
            benchmark::Counter(multiplyAdds(kernel), benchmark::Counter::kIsIterationInvariantRate);
    }
}

// For a 1x1 window at stride 1 both padding modes keep the height and width.
constexpr std::int32_t kSame = 0;
constexpr std::int32_t kValid = 1;

// A square window; pools read the same words as convolutions.
fx::ParamWords window(std::int32_t stride, std::int32_t kernel, std::int32_t padding) {
    // The stride comes first in the arguments: window(2, 3, kSame) is a 3x3 kernel at stride 2.
    // Weight and bias offsets are left for runKernel to fill in.
    return fx::ConvParams{{stride, stride, padding, 0, kernel, kernel}}.words();
}

const fx::ParamWords kHalfPixelBilinear = fx::ResizeParams{.halfPixelCenters = 1}.words();

} // namespace

// Pointwise convolutions: decoder projection, expansions, channel-gate vector.
BENCHMARK_CAPTURE(runKernel, conv1x1_128x128_16to16,
                  KernelCase{
                      OpCode::Conv2D, {1, 128, 128, 16}, {1, 128, 128, 16}, window(1, 1, kSame)});
BENCHMARK_CAPTURE(runKernel, conv1x1_64x64_16to72,
                  KernelCase{
                      OpCode::Conv2D, {1, 64, 64, 16}, {1, 64, 64, 72}, window(1, 1, kSame)});
BENCHMARK_CAPTURE(runKernel, conv1x1_32x32_24to88,
                  KernelCase{
                      OpCode::Conv2D, {1, 32, 32, 24}, {1, 32, 32, 88}, window(1, 1, kSame)});
BENCHMARK_CAPTURE(runKernel, conv1x1_16x16_32to128,
                  KernelCase{
                      OpCode::Conv2D, {1, 16, 16, 32}, {1, 16, 16, 128}, window(1, 1, kSame)});
BENCHMARK_CAPTURE(runKernel, conv1x1_16x16_88to32_face,
                  KernelCase{
                      OpCode::Conv2D, {1, 16, 16, 88}, {1, 16, 16, 32}, window(1, 1, kValid)});
// The face detector's 1x1s, whose channel counts are no multiple of 16.
BENCHMARK_CAPTURE(runKernel, conv1x1_64x64_24to24_face,
                  KernelCase{
                      OpCode::Conv2D, {1, 64, 64, 24}, {1, 64, 64, 24}, window(1, 1, kValid)});
BENCHMARK_CAPTURE(runKernel, conv1x1_64x64_24to28_face,
                  KernelCase{
                      OpCode::Conv2D, {1, 64, 64, 24}, {1, 64, 64, 28}, window(1, 1, kValid)});
BENCHMARK_CAPTURE(runKernel, conv1x1_32x32_36to42_face,
                  KernelCase{
                      OpCode::Conv2D, {1, 32, 32, 36}, {1, 32, 32, 42}, window(1, 1, kValid)});
// Stems: segmentation 3x3 stride 2, face detector 5x5 stride 2.
BENCHMARK_CAPTURE(runKernel, conv3x3s2_256x256_3to16,
                  KernelCase{
                      OpCode::Conv2D, {1, 256, 256, 3}, {1, 128, 128, 16}, window(2, 3, kSame)});
// Needs 25 * 3 * 24 = 1800 weights, followed by 24 biases.
BENCHMARK_CAPTURE(runKernel, conv5x5s2_128x128_3to24,
                  KernelCase{
                      OpCode::Conv2D, {1, 128, 128, 3}, {1, 64, 64, 24}, window(2, 5, kSame)});
// Depthwise.
BENCHMARK_CAPTURE(
    runKernel, dw3x3s1_32x32x88,
    KernelCase{OpCode::DepthwiseConv2D, {1, 32, 32, 88}, {1, 32, 32, 88}, window(1, 3, kSame)});
BENCHMARK_CAPTURE(
    runKernel, dw3x3s1_64x64x24_face,
    KernelCase{OpCode::DepthwiseConv2D, {1, 64, 64, 24}, {1, 64, 64, 24}, window(1, 3, kSame)});
BENCHMARK_CAPTURE(
    runKernel, dw3x3s2_128x128x16,
    KernelCase{OpCode::DepthwiseConv2D, {1, 128, 128, 16}, {1, 64, 64, 16}, window(2, 3, kSame)});
BENCHMARK_CAPTURE(
    runKernel, dw3x3s2_64x64x72,
    KernelCase{OpCode::DepthwiseConv2D, {1, 64, 64, 72}, {1, 32, 32, 72}, window(2, 3, kSame)});
BENCHMARK_CAPTURE(
    runKernel, dw5x5s1_16x16x128,
    KernelCase{OpCode::DepthwiseConv2D, {1, 16, 16, 128}, {1, 16, 16, 128}, window(1, 5, kSame)});
BENCHMARK_CAPTURE(
    runKernel, dw5x5s2_32x32x96,
    KernelCase{OpCode::DepthwiseConv2D, {1, 32, 32, 96}, {1, 16, 16, 96}, window(2, 5, kSame)});
// Segmentation output.
BENCHMARK_CAPTURE(
    runKernel, transpose2x2s2_128x128_16to1,
    KernelCase{OpCode::TransposeConv, {1, 128, 128, 16}, {1, 256, 256, 1}, window(2, 2, kValid)});
// Decoder up-sampling.
BENCHMARK_CAPTURE(runKernel, resize_16x16x128_to32,
                  KernelCase{
                      OpCode::Resize, {1, 16, 16, 128}, {1, 32, 32, 128}, kHalfPixelBilinear});
BENCHMARK_CAPTURE(runKernel, resize_64x64x16_to128,
                  KernelCase{
                      OpCode::Resize, {1, 64, 64, 16}, {1, 128, 128, 16}, kHalfPixelBilinear});
// Element-wise, pooling and layout ops.
BENCHMARK_CAPTURE(runKernel, hardswish_128x128x16,
                  KernelCase{OpCode::HardSwish, {1, 128, 128, 16}, {1, 128, 128, 16}});
BENCHMARK_CAPTURE(runKernel, relu_64x64x72,
                  KernelCase{OpCode::Relu, {1, 64, 64, 72}, {1, 64, 64, 72}});
BENCHMARK_CAPTURE(runKernel, sigmoid_256x256x1,
                  KernelCase{OpCode::Sigmoid, {1, 256, 256, 1}, {1, 256, 256, 1}});
// The empty braces stand for the parameters, which must be given to reach the second operand's
// shape.
BENCHMARK_CAPTURE(runKernel, add_128x128x16,
                  KernelCase{
                      OpCode::Add, {1, 128, 128, 16}, {1, 128, 128, 16}, {}, {1, 128, 128, 16}});
// The second operand has one value per channel, which is applied across all 64x64 positions.
BENCHMARK_CAPTURE(runKernel, mul_gate_64x64x16,
                  KernelCase{OpCode::Mul, {1, 64, 64, 16}, {1, 64, 64, 16}, {}, {1, 1, 1, 16}});
BENCHMARK_CAPTURE(runKernel, globalavgpool_16x16x128,
                  KernelCase{OpCode::GlobalAvgPool, {1, 16, 16, 128}, {1, 1, 1, 128}});
// The window is packed as for a convolution, but no weights are made and no MAC/s is reported.
BENCHMARK_CAPTURE(runKernel, maxpool2x2s2_64x64x28,
                  KernelCase{
                      OpCode::MaxPool, {1, 64, 64, 28}, {1, 32, 32, 28}, window(2, 2, kSame)});
// The output shape must match the padding: 24 + 4 = 28 channels.
BENCHMARK_CAPTURE(runKernel, pad_64x64_24to28,
                  KernelCase{OpCode::Pad,
                             {1, 64, 64, 24},
                             {1, 64, 64, 28},
                             fx::PadParams{.channelsAfter = 4}.words()});
// The operands' lengths add up to the output's: 512 + 384 = 896.
BENCHMARK_CAPTURE(runKernel, concat_896x16,
                  KernelCase{OpCode::Concat,
                             {1, 1, 512, 16},
                             {1, 1, 896, 16},
                             fx::ConcatParams{.axis = 1}.words(),
                             {1, 1, 384, 16}});
