/*
 * Runs one network on an input file and writes its outputs, plus any tensors asked for, to files.
 * Arguments, tensor indexes and the input's size are all checked before the network is loaded, and
 * no file is written until the run is over. Asking for tensor dumps also switches the run to the
 * plain kernels.
 */
#include "tools/quillo_nn/commands.h"
#include "tools/quillo_nn/raw_floats.h"

#include "fx/nn/net.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace quillo_nn {
namespace {

struct TensorDump {
    std::int32_t index = 0;
    std::string path;
};

// After a successful parse, outputs holds one or two paths, in output order. dumps may be empty,
// and that choice decides which kernels run.
struct RunArgs {
    std::string input;
    std::vector<std::string> outputs;
    std::vector<TensorDump> dumps;
};

// The whole word must be a number that fits in 32 bits. A negative one such as "-1" parses, and is
// refused later by the range check in runCommand.
std::optional<std::int32_t> parseIndex(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Starts at word 1 because word 0 is the network name. --tensor groups may stand before, between
// or after the file names, whose own order gives them their roles.
std::optional<RunArgs> parseRunArgs(Args args, std::ostream& err) {
    RunArgs parsed;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--tensor") {
            files.emplace_back(args[i]);
            continue;
        }
        // Both following words must exist before either is read. For "square in out --tensor 5 t",
        // i is 3 and the size 6, so 5 < 6 holds; without the "t" it fails, with the same message
        // as a bad number.
        const std::optional<std::int32_t> index =
            i + 2 < args.size() ? parseIndex(args[i + 1]) : std::nullopt;
        if (!index) {
            err << "quillo-nn: --tensor needs a tensor index and a file\n";
            return std::nullopt;
        }
        parsed.dumps.push_back({*index, std::string(args[i + 2])});
        // Skips the index and path; the loop's own ++i then steps past --tensor.
        i += 2;
    }
    if (files.size() < 2 || files.size() > 3) {
        err << "quillo-nn: run needs IN.f32 OUT0.f32 [OUT1.f32]\n";
        return std::nullopt;
    }
    parsed.input = files[0];
    parsed.outputs.assign(files.begin() + 1, files.end());
    return parsed;
}

// Prints the outcome either way, so the caller only picks the exit status.
bool write(const std::string& path, const float* values, std::size_t count, std::ostream& out,
           std::ostream& err) {
    std::string error;
    if (!writeFloats(path, values, count, error)) {
        err << "quillo-nn: " << error << "\n";
        return false;
    }
    out << "wrote " << path << " (" << count << " values)\n";
    return true;
}

} // namespace

int runCommand(Args args, std::ostream& out, std::ostream& err) {
    const NamedModel* model = modelArgument(args, err);
    if (model == nullptr) {
        return kExitUsage;
    }
    const std::optional<RunArgs> parsed = parseRunArgs(args, err);
    if (!parsed) {
        return kExitUsage;
    }
    const fx::ModelDesc& desc = *model->desc;
    if (static_cast<std::int32_t>(parsed->outputs.size()) > desc.numOutputs) {
        err << "quillo-nn: the " << model->name << " network has " << desc.numOutputs
            << " output\n";
        return kExitUsage;
    }
    // Checked before any work, since each index is later passed to net.shape and net.tensor.
    for (const TensorDump& dump : parsed->dumps) {
        if (dump.index < 0 || dump.index >= desc.numShapes) {
            err << "quillo-nn: tensor " << dump.index << " is not in 0.." << desc.numShapes - 1
                << "\n";
            return kExitUsage;
        }
    }

    std::string error;
    const std::optional<std::vector<float>> input = readFloats(parsed->input, error);
    if (!input) {
        err << "quillo-nn: " << error << "\n";
        // The start of the message picks the status, so rewording the "cannot open" or "cannot
        // read" texts in readFloats would change the exit code.
        return error.starts_with("cannot") ? kExitFailure : kExitUsage;
    }
    const fx::TensorShape inputShape = desc.shapes[desc.input];
    // The copy into net.input() below has no bounds check of its own and relies on this exact
    // match.
    if (input->size() != fx::elementCount(inputShape)) {
        err << "quillo-nn: " << parsed->input << " holds " << input->size()
            << " float32 values; the " << model->name << " network's input "
            << shapeText(inputShape) << " needs " << fx::elementCount(inputShape) << "\n";
        return kExitUsage;
    }

    fx::Net net;
    if (!net.load(desc)) {
        err << "quillo-nn: the " << model->name << " descriptor does not load: " << net.loadFault()
            << "\n";
        return kExitFailure;
    }
    std::copy(input->begin(), input->end(), net.input());
    // The fast path folds some tensors away; dumping tensors needs every one
    // written, and the plain kernels give the same bits.
    if (parsed->dumps.empty()) {
        net.run();
    } else {
        net.runPlain();
    }

    const std::int32_t outputIndex[2] = {net.outputIndex0(), net.outputIndex1()};
    // parseRunArgs allows at most two outputs, so k stays inside outputIndex. A failed write ends
    // the command at once, leaving files already written in place.
    for (std::size_t k = 0; k < parsed->outputs.size(); ++k) {
        const std::size_t count = fx::elementCount(net.shape(outputIndex[k]));
        if (!write(parsed->outputs[k], net.output(static_cast<int>(k)), count, out, err)) {
            return kExitFailure;
        }
    }
    for (const TensorDump& dump : parsed->dumps) {
        const std::size_t count = fx::elementCount(net.shape(dump.index));
        if (!write(dump.path, net.tensor(dump.index), count, out, err)) {
            return kExitFailure;
        }
    }
    return kExitOk;
}

} // namespace quillo_nn
