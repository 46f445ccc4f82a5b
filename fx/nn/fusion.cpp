/*
 * Decides which ops can be computed inside the kernel of an earlier op and which tensors then
 * never need memory; it runs no kernel itself. The planner first counts each tensor's readers and
 * notes its producer, then walks the ops in order and grows a chain from each op that can lead one
 * and that no earlier chain has taken. A second walk, which needs the finished chains, pairs Add
 * and Mul chains with a 1x1 convolution that can take their result band by band. Both walks write
 * to one plan, whose marks on folded ops and unwritten tensors also limit the choices made later.
 */
#include "fx/nn/fusion.h"

#include "fx/nn/net.h"
#include "fx/nn/op_params.h"

#include <algorithm>
#include <optional>

namespace fx {
namespace {

// Longest chain of ops folded into one kernel.
constexpr std::size_t kMaxSteps = kMaxEpilogueSteps;

std::optional<EpilogueStep::Kind> activationKind(std::int32_t opcode) {
    switch (static_cast<OpCode>(opcode)) {
    case OpCode::Relu:
        return EpilogueStep::Kind::Relu;
    case OpCode::Relu6:
        return EpilogueStep::Kind::Relu6;
    case OpCode::HardSwish:
        return EpilogueStep::Kind::HardSwish;
    default:
        return std::nullopt;
    }
}

bool isOp(const OpRecord& r, OpCode code) {
    return r.opcode == static_cast<std::int32_t>(code);
}

// A 1x1 window at stride 1: each output pixel reads its own input pixel.
bool isOneByOne(const WindowParams& window) {
    return window.strideW == 1 && window.strideH == 1 && window.kernelH == 1 && window.kernelW == 1;
}

// Ops whose kernels take an epilogue.
bool canLead(const Op& op) {
    const OpRecord& r = op.record;
    if (isOp(r, OpCode::Conv2D) || isOp(r, OpCode::DepthwiseConv2D)) {
        return ConvParams::of(r).window.kernelH <= kMaxFastKernelRows;
    }
    return isOp(r, OpCode::Add) || isOp(r, OpCode::Mul);
}

class Planner {
public:
    Planner(const std::vector<TensorShape>& shapes, const std::vector<Op>& ops, std::int32_t input,
            std::int32_t output0, std::int32_t output1)
        : shapes_(shapes), ops_(ops), input_(input), output0_(output0), output1_(output1) {
        // Sized once here and never resized, so the references to its elements that chainFrom and
        // feedInBands hold stay valid.
        plan_.ops.resize(ops.size());
        plan_.unwritten.assign(shapes.size(), false);
        readers_.assign(shapes.size(), 0);
        // Stays -1 for a tensor no op writes, such as a constant, which therefore counts as
        // produced before every lead.
        producer_.assign(shapes.size(), -1);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const OpRecord& r = ops[i].record;
            for (const std::int32_t t : {r.in0, r.in1}) {
                if (valid(t)) {
                    // An op that reads the same tensor through both inputs counts twice.
                    ++readers_[static_cast<std::size_t>(t)];
                }
            }
            if (valid(r.out)) {
                producer_[static_cast<std::size_t>(r.out)] = static_cast<std::int64_t>(i);
            }
        }
    }

    FoldingPlan plan() {
        for (std::size_t i = 0; i < ops_.size(); ++i) {
            if (!plan_.ops[i].foldedAway && canLead(ops_[i])) {
                chainFrom(i);
            }
        }
        // Runs after all chains are built, because it starts from the last result of each chain.
        for (std::size_t i = 0; i < ops_.size(); ++i) {
            feedInBands(i);
        }
        // A member is not moved implicitly on return; the move empties the planner, so plan()
        // serves for one call.
        return std::move(plan_);
    }

private:
    bool valid(std::int32_t t) const {
        return t >= 0 && static_cast<std::size_t>(t) < shapes_.size();
    }
    std::int32_t leadChannels(std::size_t lead) const {
        return shapes_[static_cast<std::size_t>(ops_[lead].record.out)].c;
    }
    std::size_t count(std::int32_t t) const {
        return elementCount(shapes_[static_cast<std::size_t>(t)]);
    }
    // readers_ counts ops only, so these tensors need their own test before one is left unwritten.
    bool external(std::int32_t t) const { return t == input_ || t == output0_ || t == output1_; }
    // Written before the chain's first op runs, and kept in memory.
    bool ready(std::int32_t t, std::size_t lead) const {
        return valid(t) &&
               producer_[static_cast<std::size_t>(t)] < static_cast<std::int64_t>(lead) &&
               !plan_.unwritten[static_cast<std::size_t>(t)];
    }

    // A Pad that only adds zero channels after its input's own, read by
    // nothing but the Add after it: the Add can read the input instead.
    bool channelPadFor(std::size_t padIndex, std::int32_t value, std::size_t lead) const {
        const OpRecord& r = ops_[padIndex].record;
        // The Pad's output is never written once it is folded, so it must have no second reader
        // and not be a network tensor. Its input is read while the lead runs, so it must be in
        // memory by then.
        if (!isOp(r, OpCode::Pad) || plan_.ops[padIndex].foldedAway || !valid(r.in0) ||
            !valid(r.out) || r.in0 == value || external(r.out) ||
            readers_[static_cast<std::size_t>(r.out)] != 1 || !ready(r.in0, lead)) {
            return false;
        }
        const TensorShape& in = shapes_[static_cast<std::size_t>(r.in0)];
        const TensorShape& out = shapes_[static_cast<std::size_t>(r.out)];
        const PadParams pad = PadParams::of(r);
        // With one batch, equal H and W and nothing padded in front, the only zeros are channels
        // after the input's own, as in 1x8x8x16 padded to 1x8x8x24.
        return pad.rowsBefore == 0 && pad.columnsBefore == 0 && pad.channelsBefore == 0 &&
               in.n == 1 && out.n == 1 && in.h == out.h && in.w == out.w && in.c <= out.c;
    }

    // The next op folded after `value`, starting the search at `at`; the
    // index of a Pad folded along with it goes to padIndex.
    std::optional<FoldedStep> nextStep(std::size_t lead, std::int32_t value, std::size_t& at,
                                       std::int64_t& padIndex) const {
        padIndex = -1;
        // Steps over a Pad only when another op follows; on success `at` is left on the op to fold
        // and not on the Pad.
        if (at < ops_.size() && at + 1 < ops_.size() && isOp(ops_[at].record, OpCode::Pad)) {
            padIndex = static_cast<std::int64_t>(at);
            ++at;
        }
        if (at >= ops_.size() || plan_.ops[at].foldedAway) {
            return std::nullopt;
        }
        const OpRecord& r = ops_[at].record;
        // Equal element counts here and equal channels below give equal pixel counts, so an op
        // that broadcasts the running value to a larger result is turned down.
        if (!valid(r.out) || count(r.out) != count(value)) {
            return std::nullopt;
        }
        if (shapes_[static_cast<std::size_t>(r.out)].c != leadChannels(lead)) {
            return std::nullopt; // the kernel addresses every tensor by its own channels
        }
        FoldedStep step;
        step.result = r.out;
        if (const auto kind = activationKind(r.opcode)) {
            // An activation has no second operand to take the Pad's result, so a Pad in between
            // ends the chain.
            if (padIndex >= 0 || r.in0 != value) {
                return std::nullopt;
            }
            step.kind = *kind;
            return step;
        }
        if (!isOp(r, OpCode::Add) && !isOp(r, OpCode::Mul)) {
            return std::nullopt;
        }
        // Exactly one operand must be the running value: a step holds one other operand, so x + x
        // is refused as well as an op that does not read the value.
        if ((r.in0 == value) == (r.in1 == value)) {
            return std::nullopt;
        }
        step.kind = isOp(r, OpCode::Add) ? EpilogueStep::Kind::Add : EpilogueStep::Kind::Mul;
        step.valueFirst = r.in0 == value;
        step.activation = ElementwiseParams::of(r).activation;
        step.other = step.valueFirst ? r.in1 : r.in0;
        const auto channels = static_cast<std::size_t>(shapes_[static_cast<std::size_t>(r.out)].c);
        if (padIndex >= 0) {
            const OpRecord& pad = ops_[static_cast<std::size_t>(padIndex)].record;
            if (step.kind != EpilogueStep::Kind::Add || pad.out != step.other ||
                !channelPadFor(static_cast<std::size_t>(padIndex), value, lead) ||
                shapes_[static_cast<std::size_t>(pad.out)].c !=
                    static_cast<std::int32_t>(channels)) {
                return std::nullopt;
            }
            step.other = pad.in0;
            step.otherChannels =
                static_cast<std::size_t>(shapes_[static_cast<std::size_t>(pad.in0)].c);
            return step;
        }
        // The folded op now runs at the lead's place, so its other operand must exist before the
        // lead and not merely before the op itself.
        if (!ready(step.other, lead) || channels == 0) {
            return std::nullopt;
        }
        // For a 1x8x8x16 result, an operand of 1024 values gets 16 channels and one of 16 values
        // gets 0, meaning shared by all pixels. Any other count ends the chain. A 1x1x1x16 result
        // matches both tests and takes the first.
        if (count(step.other) == count(r.out)) {
            step.otherChannels = channels;
        } else if (count(step.other) == channels) {
            step.otherChannels = 0;
        } else {
            return std::nullopt;
        }
        return step;
    }

    void chainFrom(std::size_t lead) {
        OpFolding& folding = plan_.ops[lead];
        std::int32_t value = ops_[lead].record.out;
        if (!valid(value) || value == input_) {
            return;
        }
        std::size_t at = lead + 1;
        while (folding.steps.size() < kMaxSteps) {
            // Search from a copy, so that `at` moves only when a step is accepted.
            std::size_t next = at;
            std::int64_t padIndex = -1;
            const std::optional<FoldedStep> step = nextStep(lead, value, next, padIndex);
            if (!step) {
                break;
            }
            // The value stays in memory only if something else reads it.
            const bool keep = readers_[static_cast<std::size_t>(value)] > 1 || external(value);
            // Each tensor's fate is settled when the step after it is found. The last result of
            // the chain therefore keeps its default of being stored.
            if (folding.steps.empty()) {
                folding.storesOwn = keep;
            } else {
                folding.steps.back().stored = keep;
            }
            plan_.unwritten[static_cast<std::size_t>(value)] = !keep;
            if (padIndex >= 0) {
                plan_.ops[static_cast<std::size_t>(padIndex)].foldedAway = true;
                plan_.unwritten[static_cast<std::size_t>(
                    ops_[static_cast<std::size_t>(padIndex)].record.out)] = true;
            }
            plan_.ops[next].foldedAway = true;
            folding.steps.push_back(*step);
            value = step->result;
            at = next + 1;
        }
    }

    // An Add or Mul chain whose result only a 1x1 stride-1 convolution right
    // after it reads.
    void feedInBands(std::size_t lead) {
        OpFolding& folding = plan_.ops[lead];
        const OpRecord& r = ops_[lead].record;
        if (folding.foldedAway || (!isOp(r, OpCode::Add) && !isOp(r, OpCode::Mul))) {
            return;
        }
        const std::int32_t value = folding.steps.empty() ? r.out : folding.steps.back().result;
        // The chain's ops are consecutive, so the op after the last result's producer is the first
        // one outside the chain, and no other op runs between the two.
        const std::size_t next =
            static_cast<std::size_t>(producer_[static_cast<std::size_t>(value)]) + 1;
        if (next >= ops_.size() || plan_.ops[next].foldedAway) {
            return;
        }
        const OpRecord& conv = ops_[next].record;
        if (!isOp(conv, OpCode::Conv2D) || conv.in0 != value ||
            !isOneByOne(ConvParams::of(conv).window) ||
            readers_[static_cast<std::size_t>(value)] != 1 || external(value) || !valid(conv.out)) {
            return;
        }
        const TensorShape& in = shapes_[static_cast<std::size_t>(value)];
        const TensorShape& out = shapes_[static_cast<std::size_t>(conv.out)];
        // With equal H and W, a 1x1 stride-1 window has (out - 1) + 1 - in = 0 padding, so output
        // pixel p needs input pixel p alone and any run of pixels can be computed separately.
        if (in.n != 1 || out.n != 1 || in.h != out.h || in.w != out.w || in.c <= 0 ||
            in.c != leadChannels(lead)) {
            return;
        }
        folding.feedsBands = true;
        plan_.ops[next].bandSource = static_cast<std::int64_t>(lead);
        plan_.unwritten[static_cast<std::size_t>(value)] = true;
        const auto channels = static_cast<std::size_t>(in.c);
        // The largest need of all band-fed convolutions. Each asks for at least kBandFloats, and
        // for more only when one pixel is larger: 24 channels ask for 16384 floats, 20000 channels
        // for 20000.
        plan_.bandFloats = std::max(plan_.bandFloats, std::max(kBandFloats, channels));
    }

    // Held by reference, so the caller's vectors must outlive the planner; planFolding uses it
    // within one expression.
    const std::vector<TensorShape>& shapes_;
    const std::vector<Op>& ops_;
    std::int32_t input_;
    std::int32_t output0_;
    std::int32_t output1_;
    std::vector<int> readers_;
    std::vector<std::int64_t> producer_;
    FoldingPlan plan_;
};

} // namespace

FoldingPlan planFolding(const std::vector<TensorShape>& shapes, const std::vector<Op>& ops,
                        std::int32_t input, std::int32_t output0, std::int32_t output1) {
    return Planner(shapes, ops, input, output0, output1).plan();
}

} // namespace fx
