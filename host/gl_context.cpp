#include "host/gl_context.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace host {
namespace {

std::string eglFailure(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

// Debian's GLEW looks for GLX after loading every entry point and reports
// GLEW_ERROR_NO_GLX_DISPLAY in an EGL context; the GL side is usable then.
bool loadGlEntryPoints(std::string& error) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit asks for extensions the old way, which core profiles reject.
    // Bounded: a lost context reports an error on every call.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (result == GLEW_OK || (result == GLEW_ERROR_NO_GLX_DISPLAY && GLEW_VERSION_4_1)) {
        return true;
    }
    error = std::string("glewInit failed: ") +
            reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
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

std::string GlContext::versionText() const {
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string GlContext::rendererText() const {
    return glText(GL_RENDERER);
}

} // namespace host
