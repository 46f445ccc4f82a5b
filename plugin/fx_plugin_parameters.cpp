#include "fx/effect/param_display.h"
#include "plugin/fx_plugin.h"
#include "plugin/shell_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void FxPlugin::declareParameters() {
    for (std::int32_t i = 0; i < effectParamCount_; ++i) {
        declareParam(fx::kEffectDesc.params[i]);
    }
    mixIndex_ = static_cast<std::int32_t>(numParameters());
    declareParam(fx::kMixParam);
    if ((fx::kEffectDesc.flags & fx::kFlagPersonAnalysis) != 0) {
        personIndex_ = static_cast<std::int32_t>(numParameters());
        declareParam(fx::kPersonParam);
        edgeSoftIndex_ = static_cast<std::int32_t>(numParameters());
        declareParam(fx::kEdgeSoftParam);
    }
    values_.resize(numParameters());
    for (ffgl::FFUInt32 i = 0; i < numParameters(); ++i) {
        values_[i] = paramDesc(i)->defaultValue;
    }
}

ffgl::FFUInt32 FxPlugin::setParameter(ffgl::FFUInt32 index, float value) {
    if (index >= values_.size() || !std::isfinite(value)) {
        return ffgl::kFail;
    }
    const fx::ParamDesc& desc = *paramDesc(index);
    float upper = 1.0f;
    if (desc.kind == fx::ParamKind::Option) {
        const std::size_t count = desc.options.size();
        upper = count > 0 ? static_cast<float>(count - 1) : 0.0f;
    }
    values_[index] = std::clamp(value, 0.0f, upper);
    return ffgl::kSuccess;
}

float FxPlugin::parameter(ffgl::FFUInt32 index) {
    return index < values_.size() ? values_[index] : 0.0f;
}

ffgl::FFUInt32 FxPlugin::setParameterText(ffgl::FFUInt32 /*index*/, const char* /*text*/) {
    return ffgl::kFail;
}

const char* FxPlugin::parameterText(ffgl::FFUInt32 /*index*/) {
    return "";
}

const char* FxPlugin::parameterDisplay(ffgl::FFUInt32 index) {
    std::memset(displayText_, 0, sizeof displayText_);
    if (index < values_.size()) {
        fx::formatParamDisplay(*paramDesc(index), values_[index], displayText_,
                               sizeof displayText_);
    }
    return displayText_;
}
