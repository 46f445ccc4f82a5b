// FxPlugin, the shell's FFGL face: construction and the registered factory,
// the parameters as the host reads and sets them, and the GPU set-up and
// release. Its frames and tempo are in fx_plugin_frame.cpp.
#include "plugin/fx_plugin.h"

#include "fx/effect/param_display.h"
#include "fx/gl/gl_state.h"
#include "fx/log.h"
#include "plugin/effect_desc.h"

#include <cstring>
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

ffgl::FFUInt32 FxPlugin::setParameter(ffgl::FFUInt32 index, float value) {
    return shell_.setValue(index, value) ? ffgl::kSuccess : ffgl::kFail;
}

float FxPlugin::parameter(ffgl::FFUInt32 index) {
    return shell_.value(index);
}

ffgl::FFUInt32 FxPlugin::setParameterText(ffgl::FFUInt32 /*index*/, const char* /*text*/) {
    return ffgl::kFail;
}

const char* FxPlugin::parameterText(ffgl::FFUInt32 /*index*/) {
    return "";
}

const char* FxPlugin::parameterDisplay(ffgl::FFUInt32 index) {
    std::memset(displayText_, 0, sizeof displayText_);
    if (index < shell_.params().size()) {
        fx::formatParamDisplay(shell_.params()[index], shell_.value(index), displayText_,
                               sizeof displayText_);
    }
    return displayText_;
}

ffgl::FFUInt32 FxPlugin::initGL(const ffgl::FFGLViewportStruct* viewport) {
    fx::FlushLog();
    if (viewport != nullptr) {
        currentViewport = *viewport;
    }
    fx::drainGlErrors();
    if (viewport == nullptr) {
        fx::Log("%s: GL init failed", lookName_);
        return ffgl::kFail;
    }
    return shell_.initGL() ? ffgl::kSuccess : ffgl::kFail;
}

ffgl::FFUInt32 FxPlugin::releaseGL() {
    shell_.releaseGL();
    return ffgl::kSuccess;
}
