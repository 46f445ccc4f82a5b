#pragma once

// What the eight parameter words of an op record mean, decoded in one place.
// Kernels, the validator and the fusion planner read these named views and
// never a word by position; the converter (tools/modelconv/records.py) writes
// the same words under the same names. A word an opcode gives no meaning to
// is 0 in the compiled-in networks and is not read.

#include "fx/nn/model_desc.h"

#include <array>
#include <cstdint>

namespace fx {

using ParamWords = std::array<std::int32_t, 8>;

// A sliding window: Conv2D, DepthwiseConv2D, TransposeConv, AvgPool and
// MaxPool. For the pools the kernel is the pooling window.
struct WindowParams {
    std::int32_t strideW = 1;    // word 0
    std::int32_t strideH = 1;    // word 1
    std::int32_t padding = 0;    // word 2: fx::Padding (TransposeConv derives its own)
    std::int32_t activation = 0; // word 3: fx::Activation (TransposeConv has none)
    std::int32_t kernelH = 1;    // word 6
    std::int32_t kernelW = 1;    // word 7
};

// The ops that carry trained weights: Conv2D, DepthwiseConv2D, TransposeConv.
struct ConvParams {
    WindowParams window;
    std::int32_t weightOffset = 0; // word 4: first binary16 weight in the weight table
    std::int32_t biasOffset = -1;  // word 5: first binary16 bias, negative for none

    static ConvParams of(const OpRecord& record) {
        const std::int32_t* w = record.params;
        return {{w[0], w[1], w[2], w[3], w[6], w[7]}, w[4], w[5]};
    }
    ParamWords words() const {
        return {window.strideW, window.strideH, window.padding, window.activation,
                weightOffset,   biasOffset,     window.kernelH, window.kernelW};
    }
};

// AvgPool and MaxPool. GlobalAvgPool reads no word: the converter leaves the
// file's window there or zeros, and both mean the same.
struct PoolParams {
    WindowParams window;

    static PoolParams of(const OpRecord& record) {
        const std::int32_t* w = record.params;
        return {{w[0], w[1], w[2], w[3], w[6], w[7]}};
    }
    ParamWords words() const {
        return {window.strideW, window.strideH, window.padding, window.activation, 0, 0,
                window.kernelH, window.kernelW};
    }
};

// Add and Mul: the fused activation after the arithmetic.
struct ElementwiseParams {
    std::int32_t activation = 0; // word 3: fx::Activation

    static ElementwiseParams of(const OpRecord& record) { return {record.params[3]}; }
    ParamWords words() const { return {0, 0, 0, activation, 0, 0, 0, 0}; }
};

// Resize (to twice the size in the networks).
struct ResizeParams {
    std::int32_t alignCorners = 0;     // word 0: non-zero maps corner centres onto each other
    std::int32_t halfPixelCenters = 0; // word 1: non-zero samples at pixel centres
    std::int32_t mode = 0;             // word 2: 1 nearest neighbour, anything else bilinear

    static constexpr std::int32_t kNearest = 1;

    bool nearest() const { return mode == kNearest; }

    static ResizeParams of(const OpRecord& record) {
        const std::int32_t* w = record.params;
        return {w[0], w[1], w[2]};
    }
    ParamWords words() const { return {alignCorners, halfPixelCenters, mode, 0, 0, 0, 0, 0}; }
};

// Pad with zeros. Only the leading amounts are read; the trailing ones follow
// from the output shape and are carried for readers of the tables.
struct PadParams {
    std::int32_t rowsBefore = 0;     // word 0
    std::int32_t rowsAfter = 0;      // word 1
    std::int32_t columnsBefore = 0;  // word 2
    std::int32_t columnsAfter = 0;   // word 3
    std::int32_t channelsBefore = 0; // word 4
    std::int32_t channelsAfter = 0;  // word 5

    static PadParams of(const OpRecord& record) {
        const std::int32_t* w = record.params;
        return {w[0], w[1], w[2], w[3], w[4], w[5]};
    }
    ParamWords words() const {
        return {rowsBefore, rowsAfter, columnsBefore, columnsAfter, channelsBefore, channelsAfter,
                0,          0};
    }
};

// Concat of in0 and in1.
struct ConcatParams {
    std::int32_t axis = 3; // word 0: 3 joins per pixel along channels, other values flat

    static constexpr std::int32_t kChannelAxis = 3;

    bool alongChannels() const { return axis == kChannelAxis; }

    static ConcatParams of(const OpRecord& record) { return {record.params[0]}; }
    ParamWords words() const { return {axis, 0, 0, 0, 0, 0, 0, 0}; }
};

// HardSwish, Relu, Relu6, Sigmoid, GlobalAvgPool and Reshape read no word.

} // namespace fx
