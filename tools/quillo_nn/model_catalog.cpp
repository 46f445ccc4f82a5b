/*
 * Maps command-line names to embedded descriptors by a linear, case-sensitive search of one static
 * table, so the pointers findModel returns stay valid until the program exits.
 */
#include "tools/quillo_nn/model_catalog.h"

#include "fx/nn/models/models.h"

#include <array>

namespace quillo_nn {

std::span<const NamedModel> allModels() {
    static const std::array<NamedModel, 3> models = {{
        {"square", "kSegSquareModel", &fx::kSegSquareModel},
        {"landscape", "kSegLandscapeModel", &fx::kSegLandscapeModel},
        {"face", "kFaceModel", &fx::kFaceModel},
    }};
    return models;
}

const NamedModel* findModel(std::string_view name) {
    for (const NamedModel& model : allModels()) {
        if (model.name == name) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace quillo_nn
