// The embedded networks by the short names the command line uses.
#pragma once

#include "fx/nn/model_desc.h"

#include <span>
#include <string_view>

namespace quillo_nn {

struct NamedModel {
    std::string_view name;     // "square", "landscape", "face"
    std::string_view constant; // the descriptor's name in the source
    const fx::ModelDesc* desc;
};

std::span<const NamedModel> allModels();
// Null when the name is none of the above.
const NamedModel* findModel(std::string_view name);

} // namespace quillo_nn
