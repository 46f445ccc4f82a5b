// The three sub-commands of quillo-nn. Each takes the words after its name and
// answers the process exit status.
#pragma once

#include "fx/nn/tensor_shape.h"
#include "tools/quillo_nn/model_catalog.h"

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace quillo_nn {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // a file could not be read or written, a load failed
constexpr int kExitUsage = 2;   // bad arguments or an input of the wrong size

using Args = std::span<const std::string_view>;

int infoCommand(Args args, std::ostream& out, std::ostream& err);
int runCommand(Args args, std::ostream& out, std::ostream& err);
int benchCommand(Args args, std::ostream& out, std::ostream& err);

// The network named by the first word, or null after saying what is wrong.
const NamedModel* modelArgument(Args args, std::ostream& err);

// "1x256x256x3".
std::string shapeText(const fx::TensorShape& shape);

} // namespace quillo_nn
