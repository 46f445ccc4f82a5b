// The platform-independent half of GlContext: entry-point loading and the
// driver's version and renderer. The context itself is made in
// gl_context_egl.cpp or gl_context_wgl.cpp.
#include "host/gl_context.h"
#include "host/gl_entry_points.h"

#include <GL/glew.h>

namespace host {
namespace {

const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

} // namespace

// glewInit loads the GL entry points, then those of its window system, which
// may answer an error when the context comes from another one (Debian's GLEW
// looks for a GLX display in an EGL context); the GL side is usable then.
bool loadGlEntryPoints(std::string& error) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit asks for extensions the old way, which core profiles reject.
    // Bounded: a lost context reports an error on every call.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (GLEW_VERSION_4_1) {
        return true;
    }
    error = std::string("glewInit failed: ") +
            reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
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
