/*
 * Loads libEGL at run time and fills a table of its functions, so the module can load on a system
 * without it and report why. eglApi does this once per process and returns the shared table;
 * hasExtension and failure are helpers that work through that table.
 */
#include "frei0r/egl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace frei0r {
namespace {

// A missing function is named in the reason.
bool resolveAll(void* library, EglApi& api, std::string& reason) {
// The return inside the macro leaves resolveAll at the first missing function, so the table may be
// part filled; eglApi then withholds it.
#define QUILLO_EGL_RESOLVE(member, type, name)                                                     \
    api.member = reinterpret_cast<type>(dlsym(library, name));                                     \
    if (api.member == nullptr) {                                                                   \
        reason = "libEGL.so.1 has no " name " (EGL 1.5 needed)";                                   \
        return false;                                                                              \
    }
    QUILLO_EGL_FUNCTIONS(QUILLO_EGL_RESOLVE)
#undef QUILLO_EGL_RESOLVE
    api.queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(api.getProcAddress("eglQueryDevicesEXT"));
    // queryDevices is an extension function and may be null here without failing the load; callers
    // must test it.
    return true;
}

} // namespace

bool EglApi::hasExtension(EGLDisplay display, const char* name) const {
    const char* list = queryString(display, EGL_EXTENSIONS);
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    // A plain substring search would take a longer name for a match, so both ends must fall on a
    // space or the list's edge. Looking for "EGL_A" in "EGL_AB EGL_A", the first hit is followed
    // by 'B' and rejected; the search resumes one character on and accepts the second.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

std::string EglApi::failure(const char* step) const {
    char code[16];
    // eglGetError reports the thread's latest EGL call and resets the code, so this must directly
    // follow the failed step. Code 0x3001 after eglInitialize gives "eglInitialize failed (EGL
    // error 0x3001)".
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(getError()));
    return std::string(step) + " failed (EGL error " + code + ")";
}

const EglApi* eglApi(std::string& reason) {
    static std::once_flag opened;
    static EglApi api;
    static bool usable = false;
    static std::string failure;
    std::call_once(opened, [] {
        void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            // dlerror clears its message when read, so it is called once and the pointer kept.
            const char* why = dlerror();
            failure = std::string("cannot load libEGL.so.1") + (why != nullptr ? ": " : "") +
                      (why != nullptr ? why : "");
            return;
        }
        // The library handle is not closed, because the pointers in api stay in use for the life
        // of the process.
        usable = resolveAll(library, api, failure);
    });
    if (!usable) {
        reason = failure;
        return nullptr;
    }
    return &api;
}

} // namespace frei0r
