#include "ffgl/plugin_manager.h"

namespace ffgl {

const fx::ParamDesc* CFFGLPluginManager::paramDesc(FFUInt32 index) const {
    return index < params_.size() ? &params_[index] : nullptr;
}

void CFFGLPluginManager::declareParam(const fx::ParamDesc& desc) {
    fx::ParamDesc& declared = params_.emplace_back(desc);
    // Hosts are answered with these as C strings; a missing one is empty.
    if (declared.name == nullptr) {
        declared.name = "";
    }
    if (declared.group == nullptr) {
        declared.group = "";
    }
}

} // namespace ffgl
