#include "plugin/fx_plugin.h"

#include <new>

FxPlugin::FxPlugin() : ffgl::CFFGLPlugin(false) {
    setMinInputs(1);
    setMaxInputs(1);
    for (const fx::ParamDesc& desc : shell_.params()) {
        declareParam(desc);
    }
}

ffgl::FFUInt32 FxPlugin::create(ffgl::CFFGLPlugin** out) {
    if (out == nullptr) {
        return ffgl::kFail;
    }
    *out = nullptr;
    try {
        *out = new FxPlugin();
    } catch (const std::bad_alloc&) {
        // The partly built object is already freed; the host sees a failure.
        return ffgl::kFail;
    }
    return ffgl::kSuccess;
}
