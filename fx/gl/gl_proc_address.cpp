// GLEW's entry-point lookup on Linux. A host draws through GLX or EGL, and
// under glvnd both hand out the same dispatch stubs, which call into whatever
// context is current on the thread. The module links neither window-system
// library: it takes the core functions from libOpenGL, which it links, and
// asks the window-system library the host has loaded for the rest.
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>

namespace {

using Proc = void (*)();
using GetProc = Proc (*)(const char*);

// The named function of a library already in the process, or null.
void* loadedSymbol(const char* library, const char* symbol) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void* found = dlsym(handle, symbol);
    dlclose(handle);
    return found;
}

Proc fromWindowSystem(const char* name) {
    if (void* egl = loadedSymbol("libEGL.so.1", "eglGetProcAddress")) {
        if (Proc proc = reinterpret_cast<GetProc>(egl)(name)) {
            return proc;
        }
    }
    for (const char* library : {"libGLX.so.0", "libGL.so.1"}) {
        if (void* glx = loadedSymbol(library, "glXGetProcAddressARB")) {
            if (Proc proc = reinterpret_cast<GetProc>(glx)(name)) {
                return proc;
            }
        }
    }
    return nullptr;
}

// GLEW's EGL flavour calls eglGetCurrentDisplay after the GL entry points,
// unchecked; in a GLX host there is none, and no display is the answer.
void* noCurrentDisplay() {
    return nullptr;
}

} // namespace

extern "C" Proc quillo_gl_get_proc_address(const char* name) {
    if (std::strncmp(name, "egl", 3) == 0) {
        void* exported = loadedSymbol("libEGL.so.1", name);
        Proc proc = exported != nullptr ? reinterpret_cast<Proc>(exported) : fromWindowSystem(name);
        if (proc == nullptr && std::strcmp(name, "eglGetCurrentDisplay") == 0) {
            proc = reinterpret_cast<Proc>(&noCurrentDisplay);
        }
        return proc;
    }
    if (void* core = loadedSymbol("libOpenGL.so.0", name)) {
        return reinterpret_cast<Proc>(core);
    }
    return fromWindowSystem(name);
}
