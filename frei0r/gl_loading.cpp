#include "frei0r/gl_loading.h"

#include "fx/gl/gl.h"

#include <mutex>

namespace frei0r {
namespace {

// GLEW loads all of GL, then the entry points of the window system it was
// built for; built for GLX it answers this in an EGL context, with nothing
// missing that the module uses.
bool glewLoaded(GLenum status) {
    return (status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY) && GLEW_VERSION_4_1;
}

std::string glewFailure(GLenum status) {
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
        return "glewInit answered " + std::to_string(status) + " (" +
               reinterpret_cast<const char*>(glewGetErrorString(status)) + ")";
    }
    const GLubyte* version = glGetString(GL_VERSION);
    return std::string("the context has no OpenGL 4.1 (version ") +
           (version != nullptr ? reinterpret_cast<const char*>(version) : "unknown") + ")";
}

} // namespace

bool ensureGlEntryPoints(GlProcLookup lookup, std::string& reason) {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (loaded) {
        return true;
    }
    if (!loadCoreGlEntries(lookup, reason)) {
        return false;
    }
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    loaded = glewLoaded(status);
    if (!loaded) {
        reason = glewFailure(status);
    }
    return loaded;
}

} // namespace frei0r
