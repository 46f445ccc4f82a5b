/*
 * Passes numeric parameters to and from the shell under the host's own index, and refuses text
 * parameters.
 */
#include "fx/effect/param_display.h"
#include "plugin/fx_plugin.h"

#include <cstring>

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
    // The caller gets a pointer to this member, so the next call overwrites the text; an unknown
    // index gives an empty string.
    std::memset(displayText_, 0, sizeof displayText_);
    if (index < shell_.params().size()) {
        fx::formatParamDisplay(shell_.params()[index], shell_.value(index), displayText_,
                               sizeof displayText_);
    }
    return displayText_;
}
