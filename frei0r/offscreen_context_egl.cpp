/*
 * Gives each instance its own OpenGL context through EGL and lends it to the calling thread for
 * one scope. create() goes from library to display to optional pbuffer to context, and a failure
 * at any step returns null with the reason. CurrentScope records what the thread had bound,
 * switches over, and puts it back when it ends. Destructor and scopes use loadedApi(), which
 * dereferences without a check and so relies on a create() that succeeded.
 */
#include "frei0r/egl_display.h"
#include "frei0r/egl_library.h"
#include "frei0r/offscreen_context.h"

namespace frei0r {
namespace {

// Set once a context exists, so it can be read without the reason.
const EglApi& loadedApi() {
    std::string unused;
    return *eglApi(unused);
}

} // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(std::string& reason) {
    const EglApi* api = eglApi(reason);
    if (api == nullptr) {
        return nullptr;
    }
    const EglDisplayChoice* choice = chosenEglDisplay(*api, reason);
    if (choice == nullptr) {
        return nullptr;
    }
    // A host that terminated the display (it may share it) left it
    // uninitialised; initialising an initialised one does nothing.
    if (api->initialize(choice->display, nullptr, nullptr) != EGL_TRUE) {
        reason = api->failure("eglInitialize") + " on the " + choice->description;
        return nullptr;
    }
    // Stays EGL_NO_SURFACE when the display needs no pbuffer; eglMakeCurrent then gets no surface
    // at all.
    EGLSurface surface = EGL_NO_SURFACE;
    if (choice->pbuffer) {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = api->createPbufferSurface(choice->display, choice->config, size);
        if (surface == EGL_NO_SURFACE) {
            reason = api->failure("eglCreatePbufferSurface") + " on the " + choice->description;
            return nullptr;
        }
    }
    const EGLContext context = createGl41Context(*api, *choice, reason);
    if (context == EGL_NO_CONTEXT) {
        // No object owns the pbuffer yet, so it has to be destroyed here.
        if (surface != EGL_NO_SURFACE) {
            api->destroySurface(choice->display, surface);
        }
        reason += " on the " + choice->description;
        return nullptr;
    }
    return std::unique_ptr<OffscreenContext>(
        new OffscreenContext(choice->display, context, surface));
}

// The display is not terminated, because others in the process may still be using it.
OffscreenContext::~OffscreenContext() {
    const EglApi& api = loadedApi();
    api.destroyContext(display_, context_);
    if (surface_ != nullptr) {
        api.destroySurface(display_, surface_);
    }
}

GlProc OffscreenContext::glProc(const char* name) {
    std::string unused;
    const EglApi* api = eglApi(unused);
    return api != nullptr ? api->getProcAddress(name) : nullptr;
}

OffscreenContext::CurrentScope::CurrentScope(const OffscreenContext& context) : context_(context) {
    const EglApi& api = loadedApi();
    // Current contexts are per client API; the host's thread may be bound to
    // another one, which it gets back afterwards.
    previous_.api = api.queryApi();
    if (api.bindApi(EGL_OPENGL_API) != EGL_TRUE) {
        why_ = api.failure("eglBindAPI(EGL_OPENGL_API)");
        return;
    }
    // Asked only after eglBindAPI, since EGL answers for the API bound at that moment.
    previous_.context = api.getCurrentContext();
    if (previous_.context != EGL_NO_CONTEXT) {
        previous_.display = api.getCurrentDisplay();
        previous_.draw = api.getCurrentSurface(EGL_DRAW);
        previous_.read = api.getCurrentSurface(EGL_READ);
    }
    current_ = api.makeCurrent(context.display_, context.surface_, context.surface_,
                               context.context_) == EGL_TRUE;
    if (!current_) {
        why_ = api.failure("eglMakeCurrent");
    }
}

OffscreenContext::CurrentScope::~CurrentScope() {
    const EglApi& api = loadedApi();
    // A failed eglMakeCurrent leaves the earlier context current, so there is nothing to restore
    // then.
    if (current_) {
        if (previous_.context != EGL_NO_CONTEXT) {
            api.makeCurrent(previous_.display, previous_.draw, previous_.read, previous_.context);
        } else {
            api.makeCurrent(context_.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    // Comes last: releasing with EGL_NO_CONTEXT acts on the bound API, which must still be OpenGL
    // above. EGL_NONE is no API that could be bound again.
    if (previous_.api != EGL_OPENGL_API && previous_.api != EGL_NONE) {
        api.bindApi(previous_.api);
    }
}

} // namespace frei0r
