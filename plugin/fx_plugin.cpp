#include "plugin/fx_plugin.h"

#include "plugin/effect.h"

#include <new>

FxPlugin::FxPlugin() : ffgl::CFFGLPlugin(false) {
    setMinInputs(1);
    setMaxInputs(1);
    effectParamCount_ = fx::kEffectDesc.params != nullptr && fx::kEffectDesc.numParams > 0
                            ? fx::kEffectDesc.numParams
                            : 0;
    declareParameters();
    effect_ = fx::kEffectDesc.create != nullptr ? fx::kEffectDesc.create() : nullptr;
}

FxPlugin::~FxPlugin() {
    // No GL call here: releaseGL has already freed every GPU object.
    delete effect_;
    effect_ = nullptr;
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
