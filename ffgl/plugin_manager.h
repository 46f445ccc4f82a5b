#pragma once

#include "ffgl/abi.h"
#include "fx/effect/param_desc.h"

#include <vector>

namespace ffgl {

// Parameter and input-count bookkeeping of a plugin object. The host layer
// answers the host's parameter questions from the declared descriptions.
class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    FFUInt32 numParameters() const { return static_cast<FFUInt32>(params_.size()); }
    // Null for an index never declared.
    const fx::ParamDesc* paramDesc(FFUInt32 index) const;
    FFUInt32 minInputs() const { return minInputCount_; }
    FFUInt32 maxInputs() const { return maxInputCount_; }

protected:
    // Declares the next parameter. Its texts are viewed, not copied: they
    // must outlive the plugin, as a static table's do.
    void declareParam(const fx::ParamDesc& desc);
    void setMinInputs(FFUInt32 count) { minInputCount_ = count; }
    void setMaxInputs(FFUInt32 count) { maxInputCount_ = count; }

private:
    std::vector<fx::ParamDesc> params_;
    FFUInt32 minInputCount_ = 0;
    FFUInt32 maxInputCount_ = 0;
};

} // namespace ffgl
