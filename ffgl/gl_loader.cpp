#include "ffgl/gl_loader.h"

#include <GL/glew.h>

#include <mutex>

namespace ffgl {
namespace {

// Debian's GLEW answers GLEW_ERROR_NO_GLX_DISPLAY in an EGL context after it
// has loaded every entry point; what matters is that 4.1 is there.
constexpr GLenum kGlewNoGlxDisplay = 4;

} // namespace

bool ensureGlLoaded() {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!loaded) {
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        loaded = result == GLEW_OK || (result == kGlewNoGlxDisplay && GLEW_VERSION_4_1);
    }
    return loaded;
}

} // namespace ffgl
