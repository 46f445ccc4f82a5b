#pragma once

#include "fx/nn/aligned_floats.h"
#include "fx/nn/fast_kernels.h"
#include "fx/nn/fusion.h"
#include "fx/nn/model_desc.h"
#include "fx/nn/tensor_shape.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fx {

// One loaded op: its record and, for the convolutions, float32 weights and bias.
struct Op {
    OpRecord record{};
    AlignedFloats weights;
    AlignedFloats bias;
};

// A network loaded from a compiled-in descriptor. All memory is allocated by
// load(); run() allocates nothing. One thread owns a Net.
class Net {
public:
    // Replaces any previous content. Answers false, leaving the network empty,
    // when the descriptor would make a kernel read or write out of bounds;
    // loadFault() then says which table or op and which rule.
    bool load(const ModelDesc& desc);
    bool loaded() const { return !ops_.empty(); }
    const std::string& loadFault() const { return loadFault_; }

    // Executes every op once, in record order, on the vectorised kernels.
    // Activations, Adds and Muls that follow a convolution, Add or Mul are
    // folded into its kernel (see fusion.h); a tensor that only the folded op
    // read then stays unwritten (see written()). Every other tensor gets the
    // same bits as from runPlain().
    void run();
    // run(), timing each op on the steady clock: nanoseconds[i] gets op i's
    // time (one entry per op), 0 for an op computed inside another op's
    // kernel; a band-fed convolution's time includes its source's. The
    // results are those of run(), whose own loop carries no timing.
    void runTimed(std::span<std::int64_t> nanoseconds);
    // Every op on the plain reference kernels, writing every tensor.
    void runPlain();
    // Whether run() writes the tensor: false only for tensors folded away.
    bool written(std::int32_t index) const;

    // Buffer of the input tensor (null when empty); fill all of it before run().
    float* input();
    // k = 0 or 1; a one-output network answers the same buffer for both.
    const float* output(int k) const;
    // Shape of a tensor; all zeros for an index outside the shape table.
    TensorShape shape(std::int32_t index) const;
    // Buffer of any tensor, for inspection or for feeding a tensor that no op
    // writes; null for an index outside the shape table.
    float* tensor(std::int32_t index);
    const float* tensor(std::int32_t index) const;

    std::int32_t tensorCount() const { return static_cast<std::int32_t>(shapes_.size()); }
    const std::vector<Op>& ops() const { return ops_; }
    // Which ops run() folds into which kernels.
    const FoldingPlan& folding() const { return folding_; }
    std::int32_t inputIndex() const { return inputIndex_; }
    std::int32_t outputIndex0() const { return outputIndex0_; }
    std::int32_t outputIndex1() const { return outputIndex1_; }

private:
    void clear();
    // run()'s loop; around(i, fn) calls fn(), which executes op i.
    template <class Around> void runOps(Around&& around);
    void build(const ModelDesc& desc);
    void execute(const Op& op, bool plain);
    void executeFolded(const Op& op, const OpFolding& folding);
    // The kernel epilogue of a folded op; steps receives its steps.
    Epilogue epilogueOf(const Op& op, const OpFolding& folding, EpilogueStep* steps);
    void runInBands(std::size_t conv);

    std::vector<TensorShape> shapes_;
    std::vector<AlignedFloats> tensors_;
    std::vector<Op> ops_;
    FoldingPlan folding_;
    std::string loadFault_;
    AlignedFloats band_; // input of band-fed convolutions, one band at a time
    std::int32_t inputIndex_ = 0;
    std::int32_t outputIndex0_ = 0;
    std::int32_t outputIndex1_ = 0;
};

} // namespace fx
