/*
 * Creates an OpenGL 4.1 core context with no window or surface behind it, on EGL's surfaceless
 * platform. create() opens the display, selects desktop OpenGL, makes the context current and then
 * loads the entry points; a step that fails leaves its reason in error and yields null. Until a
 * GlContext object exists, cleanup is done by hand in create(); from then on the destructor does
 * it.
 */
#include "host/gl_context.h"
#include "host/gl_entry_points.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace host {
namespace {

// eglGetError clears the code it returns, so this has to run once, before any further EGL call. A
// bad parameter, for example, is shown as 0x300C.
std::string eglFailure(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

} // namespace

std::unique_ptr<GlContext> GlContext::create(std::string& error, GlContextOptions options) {
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = eglFailure("eglGetPlatformDisplay(surfaceless)");
        return nullptr;
    }
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        error = eglFailure("eglInitialize");
        return nullptr;
    }
    // The error text is built before eglTerminate, which would replace the code. EGL returns the
    // same display to everyone in the process who asks for it, so terminating it is left to the
    // caller's option.
    auto giveUp = [&](const char* step) {
        error = eglFailure(step);
        if (options.terminateDisplay) {
            eglTerminate(display);
        }
        return nullptr;
    };
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        return giveUp("eglBindAPI(EGL_OPENGL_API)");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config: a surfaceless context only ever draws into framebuffer objects.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return giveUp("eglCreateContext(OpenGL 4.1 core)");
    }
    std::unique_ptr<GlContext> result(new GlContext(display, context, options));
    // From here an early return destroys result, which also releases the context; the message is
    // therefore taken first.
    if (!result->makeCurrent()) {
        error = eglFailure("eglMakeCurrent(no surface)");
        return nullptr;
    }
    if (!loadGlEntryPoints(error)) {
        return nullptr;
    }
    return result;
}

GlContext::~GlContext() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    if (options_.terminateDisplay) {
        eglTerminate(display_);
    }
}

bool GlContext::makeCurrent() const {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool GlContext::releaseCurrent() {
    // With no current display the thread has no context to release, and that counts as success.
    const EGLDisplay display = eglGetCurrentDisplay();
    return display == EGL_NO_DISPLAY ||
           eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool GlContext::anyCurrent() {
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

} // namespace host
