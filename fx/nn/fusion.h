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
};

struct FoldingPlan {
    std::vector<OpFolding> ops;  // one per op
    std::vector<bool> unwritten; // one per tensor: never written by the fast run
};

FoldingPlan planFolding(const std::vector<TensorShape>& shapes, const std::vector<Op>& ops,
                        std::int32_t input, std::int32_t output0, std::int32_t output1);

} // namespace fx
