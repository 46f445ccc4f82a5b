#include "ffgl/plugin_manager.h"

namespace ffgl {

const ParamInfo* CFFGLPluginManager::paramInfo(FFUInt32 index) const {
    if (index >= params_.size() || !params_[index].declared) {
        return nullptr;
    }
    return &params_[index];
}

ParamInfo& CFFGLPluginManager::slot(FFUInt32 index) {
    if (index >= params_.size()) {
        params_.resize(static_cast<std::size_t>(index) + 1);
    }
    return params_[index];
}

void CFFGLPluginManager::declareParam(FFUInt32 index, const char* name, FFUInt32 type,
                                      float defaultValue) {
    ParamInfo& info = slot(index);
    info = ParamInfo{};
    info.declared = true;
    info.name = name != nullptr ? name : "";
    info.type = type;
    info.defaultValue = defaultValue;
}

void CFFGLPluginManager::declareOptionParam(FFUInt32 index, const char* name, FFUInt32 elementCount,
                                            float defaultValue) {
    declareParam(index, name, kParamOption, defaultValue);
    ParamInfo& info = slot(index);
    info.elementNames.assign(elementCount, std::string());
    info.elementValues.assign(elementCount, 0.0f);
}

void CFFGLPluginManager::nameOptionElement(FFUInt32 index, FFUInt32 element, const char* name,
                                           float value) {
    ParamInfo& info = slot(index);
    if (element >= info.elementNames.size()) {
        return;
    }
    info.elementNames[element] = name != nullptr ? name : "";
    info.elementValues[element] = value;
}

void CFFGLPluginManager::setParamGroup(FFUInt32 index, const char* group) {
    slot(index).group = group != nullptr ? group : "";
}

void CFFGLPluginManager::overrideParamDefault(FFUInt32 index, float defaultValue) {
    slot(index).defaultValue = defaultValue;
}

} // namespace ffgl
