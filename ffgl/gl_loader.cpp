#include "ffgl/gl_loader.h"

#include <GL/glew.h>

#include <mutex>

namespace ffgl {
bool ensureGlLoaded() {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!loaded) {
        glewExperimental = GL_TRUE;
        // glewInit loads the GL entry points, then those of its window system
        // (GLX, EGL or WGL), which need not be the host's: GLEW built for one
        // answers an error in a context of the other after loading all of GL.
        // What matters is that 4.1 is there.
        glewInit();
        loaded = GLEW_VERSION_4_1 == GL_TRUE;
    }
    return loaded;
}

} // namespace ffgl
