// A headless OpenGL 4.1 core context, current on the creating thread, as a
// host would have it while calling a plugin. Linux uses surfaceless EGL on
// Mesa (gl_context_egl.cpp), Windows a hidden window with WGL
// (gl_context_wgl.cpp); other platforms get their own file behind this class.
#pragma once

#include <memory>
#include <string>

namespace host {

struct GlContextOptions {
    // Leak checkers want the EGL display alive at exit: eglTerminate unloads
    // Mesa's driver, whose remaining allocations then show up as leaks with
    // no code to name. Sanitizer builds therefore keep it.
#if defined(QUILLO_SANITIZED_BUILD)
    bool terminateDisplay = false;
#else
    bool terminateDisplay = true;
#endif
};

class GlContext {
public:
    // Creates the context and makes it current; null with a reason on failure.
    static std::unique_ptr<GlContext> create(std::string& error, GlContextOptions options = {});
    ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent() const;

    // Leaves the calling thread with no context current, as a host's thread
    // is while it loads and queries a plugin before it has made its own.
    static bool releaseCurrent();
    // Whether the calling thread has any context current.
    static bool anyCurrent();

    // "major.minor" as the driver reports it, and the renderer's name.
    std::string versionText() const;
    std::string rendererText() const;

private:
    GlContext(void* display, void* context, GlContextOptions options)
        : display_(display), context_(context), options_(options) {}

    // EGL: display and context. WGL: the window's device context and the
    // rendering context.
    void* display_;
    void* context_;
    GlContextOptions options_;
};

} // namespace host
