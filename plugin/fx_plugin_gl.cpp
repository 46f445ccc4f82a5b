/*
 * Sets up and releases the plugin's GPU side: a given viewport is stored first, and pending GL
 * errors are drained before the shell builds anything.
 */
#include "fx/gl/gl_state.h"
#include "fx/log.h"
#include "plugin/fx_plugin.h"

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
