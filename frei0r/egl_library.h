// libEGL, opened at run time: the module needs no GL library to load, so a
// machine without one gets frames passed through and a reason, not a host
// that cannot load the filter. Linux (and other EGL systems) only.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace frei0r {

// The EGL 1.5 functions the module calls: member, type, exported name.
#define QUILLO_EGL_FUNCTIONS(X)                                                                    \
    X(getProcAddress, PFNEGLGETPROCADDRESSPROC, "eglGetProcAddress")                               \
    X(getError, PFNEGLGETERRORPROC, "eglGetError")                                                 \
    X(queryString, PFNEGLQUERYSTRINGPROC, "eglQueryString")                                        \
    X(getPlatformDisplay, PFNEGLGETPLATFORMDISPLAYPROC, "eglGetPlatformDisplay")                   \
    X(getDisplay, PFNEGLGETDISPLAYPROC, "eglGetDisplay")                                           \
    X(initialize, PFNEGLINITIALIZEPROC, "eglInitialize")                                           \
    X(bindApi, PFNEGLBINDAPIPROC, "eglBindAPI")                                                    \
    X(queryApi, PFNEGLQUERYAPIPROC, "eglQueryAPI")                                                 \
    X(chooseConfig, PFNEGLCHOOSECONFIGPROC, "eglChooseConfig")                                     \
    X(createContext, PFNEGLCREATECONTEXTPROC, "eglCreateContext")                                  \
    X(destroyContext, PFNEGLDESTROYCONTEXTPROC, "eglDestroyContext")                               \
    X(createPbufferSurface, PFNEGLCREATEPBUFFERSURFACEPROC, "eglCreatePbufferSurface")             \
    X(destroySurface, PFNEGLDESTROYSURFACEPROC, "eglDestroySurface")                               \
    X(makeCurrent, PFNEGLMAKECURRENTPROC, "eglMakeCurrent")                                        \
    X(getCurrentContext, PFNEGLGETCURRENTCONTEXTPROC, "eglGetCurrentContext")                      \
    X(getCurrentDisplay, PFNEGLGETCURRENTDISPLAYPROC, "eglGetCurrentDisplay")                      \
    X(getCurrentSurface, PFNEGLGETCURRENTSURFACEPROC, "eglGetCurrentSurface")

struct EglApi {
#define QUILLO_EGL_MEMBER(member, type, name) type member = nullptr;
    QUILLO_EGL_FUNCTIONS(QUILLO_EGL_MEMBER)
#undef QUILLO_EGL_MEMBER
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
