#pragma once

// Which ops the fast run folds into the kernel of an earlier op. A folded
// op's result is computed from the earlier kernel's registers with the
// folded op's own arithmetic, so every value keeps its bits; a tensor that
// only the folded op reads then never reaches memory.

#include "fx/nn/fast_kernels.h"
#include "fx/nn/tensor_shape.h"

#include <cstdint>
#include <vector>

namespace fx {

struct Op;

// Longest chain of ops folded into one kernel.
inline constexpr std::size_t kMaxEpilogueSteps = 6;

// One folded op, by tensor index; the kernel's Epilogue is made from it.
struct FoldedStep {
    EpilogueStep::Kind kind = EpilogueStep::Kind::Relu;
    bool valueFirst = true;
    std::int32_t activation = 0;
    std::int32_t other = -1;       // Add and Mul: the other operand's tensor
    std::size_t otherChannels = 0; // as in EpilogueStep
    std::int32_t result = -1;      // the folded op's output tensor
    bool stored = true;            // whether that tensor is written
};

struct OpFolding {
    bool foldedAway = false; // computed inside an earlier op's kernel
    bool storesOwn = true;   // whether the op's own output tensor is written
    std::vector<FoldedStep> steps;
    // An Add or Mul (with its steps) whose result only the 1x1 convolution
    // right after it reads: the convolution computes it band by band into a
    // small buffer just before using it, so it never reaches the tensor.
    bool feedsBands = false;
    // For that convolution: the op that feeds it; -1 for none.
    std::int64_t bandSource = -1;
};

struct FoldingPlan {
    std::vector<OpFolding> ops;  // one per op
    std::vector<bool> unwritten; // one per tensor: never written by the fast run
    std::size_t bandFloats = 0;  // buffer the band-fed convolutions need
};

// Floats of one band of a band-fed convolution's input: small enough to
// stay in the first-level cache between the two kernels.
inline constexpr std::size_t kBandFloats = 16384;

FoldingPlan planFolding(const std::vector<TensorShape>& shapes, const std::vector<Op>& ops,
                        std::int32_t input, std::int32_t output0, std::int32_t output1);

} // namespace fx
