// libEGL, opened at run time: the module needs no GL library to load, so a
// machine without one gets frames passed through and a reason, not a host
// that cannot load the filter. Linux (and other EGL systems) only.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace frei0r {

// The EGL 1.5 functions the module calls, and the one extension function.
struct EglApi {
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLGETERRORPROC getError = nullptr;
    PFNEGLQUERYSTRINGPROC queryString = nullptr;
    PFNEGLGETPLATFORMDISPLAYPROC getPlatformDisplay = nullptr;
    PFNEGLGETDISPLAYPROC getDisplay = nullptr;
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLQUERYAPIPROC queryApi = nullptr;
    PFNEGLCHOOSECONFIGPROC chooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLCREATEPBUFFERSURFACEPROC createPbufferSurface = nullptr;
    PFNEGLDESTROYSURFACEPROC destroySurface = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLGETCURRENTCONTEXTPROC getCurrentContext = nullptr;
    PFNEGLGETCURRENTDISPLAYPROC getCurrentDisplay = nullptr;
    PFNEGLGETCURRENTSURFACEPROC getCurrentSurface = nullptr;
    // EGL_EXT_device_enumeration; null when the library lacks it.
    PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;

    // Whether the display's (or, for EGL_NO_DISPLAY, the client's)
    // extension string names this extension.
    bool hasExtension(EGLDisplay display, const char* name) const;
    // "step failed (EGL error 0x3001)", with the error of the last call.
    std::string failure(const char* step) const;
};

// The process's libEGL, opened on first use and never closed (the GL entry
// points it hands out must outlive every instance). Null, with the reason,
// when there is none or it lacks EGL 1.5.
const EglApi* eglApi(std::string& reason);

} // namespace frei0r
