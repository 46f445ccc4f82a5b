#include "fx/gl/gl_loading.h"

#include "fx/gl/gl.h"

#include <mutex>

namespace fx {
namespace {

std::string failureOf(GLenum status) {
    const GLubyte* version = glGetString(GL_VERSION);
    return "glewInit answered " + std::to_string(status) + " (" +
           reinterpret_cast<const char*>(glewGetErrorString(status)) +
           ") and the context has no OpenGL 4.1 (version " +
           (version != nullptr ? reinterpret_cast<const char*>(version) : "unknown") + ")";
}

} // namespace

bool loadGlEntryPoints(std::string& reason) {
    static std::mutex lock;
    static bool loaded = false;
    const std::lock_guard<std::mutex> guard(lock);
    if (loaded) {
        return true;
    }
    glewExperimental = GL_TRUE;
    // glewInit loads the GL entry points, then those of the window system it
    // was built for (GLX, EGL or WGL), which need not be the context's: built
    // for one it answers an error in a context of another after loading all
    // of GL (Debian's GLEW, built for GLX, answers GLEW_ERROR_NO_GLX_DISPLAY
    // in an EGL context). The plugin uses no window-system entry point, so
    // what matters is that 4.1 is there.
    const GLenum status = glewInit();
    loaded = GLEW_VERSION_4_1 == GL_TRUE;
    if (!loaded) {
        reason = failureOf(status);
    }
    return loaded;
}

} // namespace fx
