#pragma once

#include "ffgl/abi.h"

#include <string>
#include <vector>

namespace ffgl {

// What a plugin declared about one parameter; the host layer answers the
// host's parameter questions from it.
struct ParamInfo {
    bool declared = false;
    std::string name;
    FFUInt32 type = kParamStandard;
    float defaultValue = 0.0f;
    std::string group;
    std::vector<std::string> elementNames;
    std::vector<float> elementValues;
};

// Parameter and input-count bookkeeping of a plugin object.
class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    FFUInt32 numParameters() const { return static_cast<FFUInt32>(params_.size()); }
    // Null for an index never declared.
    const ParamInfo* paramInfo(FFUInt32 index) const;
    FFUInt32 minInputs() const { return minInputCount_; }
    FFUInt32 maxInputs() const { return maxInputCount_; }

protected:
    void declareParam(FFUInt32 index, const char* name, FFUInt32 type, float defaultValue);
    void declareOptionParam(FFUInt32 index, const char* name, FFUInt32 elementCount,
                            float defaultValue);
    void nameOptionElement(FFUInt32 index, FFUInt32 element, const char* name, float value);
    void setParamGroup(FFUInt32 index, const char* group);
    void overrideParamDefault(FFUInt32 index, float defaultValue);
    void setMinInputs(FFUInt32 count) { minInputCount_ = count; }
    void setMaxInputs(FFUInt32 count) { maxInputCount_ = count; }

private:
    ParamInfo& slot(FFUInt32 index);

    std::vector<ParamInfo> params_;
    FFUInt32 minInputCount_ = 0;
    FFUInt32 maxInputCount_ = 0;
};

} // namespace ffgl
