#include "plugin/fx_plugin.h"

#include "plugin/effect_desc.h"

#include <new>

FxPlugin::FxPlugin(const fx::EffectDesc& look)
    : ffgl::CFFGLPlugin(false), shell_(look), lookName_(look.name) {
    setMinInputs(1);
    setMaxInputs(1);
    for (const fx::ParamDesc& desc : shell_.params()) {
        declareParam(desc);
    }
}

ffgl::FFUInt32 FxPlugin::create(const fx::EffectDesc& desc, ffgl::CFFGLPlugin** out) {
    if (out == nullptr) {
        return ffgl::kFail;
    }
    *out = nullptr;
    try {
        *out = new FxPlugin(desc);
    } catch (const std::bad_alloc&) {
        // The partly built object is already freed; the host sees a failure.
        return ffgl::kFail;
    }
    return ffgl::kSuccess;
}
