/*
 * Prints a summary of one network straight from its descriptor and computeStats, without loading
 * or running the network. It also holds the two helpers shared by the sub-commands: modelArgument,
 * which turns the first word into a catalogue entry, and shapeText, which formats shapes for
 * messages.
 */
#include "tools/quillo_nn/commands.h"
#include "tools/quillo_nn/model_stats.h"

#include <ostream>

namespace quillo_nn {

// Reports the error itself, so a caller that gets null only has to return kExitUsage. The names in
// the message are written out by hand and must follow the table in allModels.
const NamedModel* modelArgument(Args args, std::ostream& err) {
    const NamedModel* model = args.empty() ? nullptr : findModel(args[0]);
    if (model == nullptr) {
        err << "quillo-nn: expected a network name: square, landscape or face\n";
    }
    return model;
}

std::string shapeText(const fx::TensorShape& s) {
    return std::to_string(s.n) + "x" + std::to_string(s.h) + "x" + std::to_string(s.w) + "x" +
           std::to_string(s.c);
}

int infoCommand(Args args, std::ostream& out, std::ostream& err) {
    const NamedModel* model = modelArgument(args, err);
    if (model == nullptr || args.size() != 1) {
        // A null model has already been reported by modelArgument; this message is only for extra
        // words after a valid name.
        if (model != nullptr) {
            err << "quillo-nn: info takes only a network name\n";
        }
        return kExitUsage;
    }
    const fx::ModelDesc& desc = *model->desc;
    const ModelStats stats = computeStats(desc);
    out << "network: " << model->name << " (" << model->constant << ")\n";
    out << "input: tensor " << desc.input << ", " << shapeText(desc.shapes[desc.input]) << "\n";
    out << "output0: tensor " << desc.output0 << ", " << shapeText(desc.shapes[desc.output0])
        << "\n";
    // output1 is used as an index into shapes only when the descriptor declares a second output.
    if (desc.numOutputs > 1) {
        out << "output1: tensor " << desc.output1 << ", " << shapeText(desc.shapes[desc.output1])
            << "\n";
    }
    out << "tensors: " << stats.tensors << "\n";
    out << "ops: " << stats.ops << "\n";
    for (int opcode = 0; opcode <= fx::kMaxOpcode; ++opcode) {
        const std::int64_t count = stats.opsByOpcode[static_cast<std::size_t>(opcode)];
        if (count > 0) {
            out << "  " << fx::opcodeName(opcode) << ": " << count << "\n";
        }
    }
    // The byte figure is the size after widening to four bytes each, not the stored binary16 size:
    // 1000 elements print as 4000 bytes.
    out << "weight elements: " << stats.weightElements << " (" << stats.weightElements * 4
        << " bytes as float32)\n";
    out << "tensor memory: " << stats.tensorElements << " float32 values ("
        << stats.tensorElements * 4 << " bytes)\n";
    out << "multiply-adds per run: " << stats.multiplyAdds << "\n";
    return kExitOk;
}

} // namespace quillo_nn
