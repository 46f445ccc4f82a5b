/*
 * Finds an EGL display that can give an OpenGL 4.1 core context and remembers it for the process.
 * chosenEglDisplay runs the search once; choose walks the candidates, tryDisplay initialises each,
 * and settle works out its config and surface needs, then proves them by creating a real context.
 * Failed attempts add their reason to one text, which is returned if nothing works.
 */
#include "frei0r/egl_display.h"

#include <mutex>
#include <vector>

namespace frei0r {
namespace {

// Size of the device list: devices beyond the sixteenth are not tried.
constexpr EGLint kMaxDevices = 16;

// Settles config and surface needs of an initialised display and proves it
// with a context; false with why.
bool settle(const EglApi& api, EGLDisplay display, EglDisplayChoice& choice, std::string& why) {
    const bool surfaceless = api.hasExtension(display, "EGL_KHR_surfaceless_context");
    const bool configless = api.hasExtension(display, "EGL_KHR_no_config_context") ||
                            api.hasExtension(display, "EGL_MESA_configless_context");
    // choice is written before the display is proven. A failed candidate leaves its values behind,
    // which the next one overwrites, and chosenEglDisplay hands out none of them unless the search
    // succeeds.
    choice.display = display;
    choice.pbuffer = !surfaceless;
    choice.config = EGL_NO_CONFIG_KHR;
    // A config is needed for either of two reasons: to create a pbuffer, or because contexts
    // cannot be made without one. A display with both abilities keeps EGL_NO_CONFIG_KHR.
    if (!surfaceless || !configless) {
        // The surface type is given even when it is 0, because EGL's default for a missing one is
        // EGL_WINDOW_BIT, which would rule out configs that cannot draw to windows.
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                     surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
        EGLint found = 0;
        // eglChooseConfig can succeed with no match, so the count is checked as well.
        if (api.chooseConfig(display, attributes, &choice.config, 1, &found) != EGL_TRUE ||
            found < 1) {
            why = "no OpenGL config";
            return false;
        }
    }
    // Extensions alone do not show that version 4.1 is available, so a context is created and
    // destroyed again as the test.
    const EGLContext probe = createGl41Context(api, choice, why);
    if (probe == EGL_NO_CONTEXT) {
        return false;
    }
    api.destroyContext(display, probe);
    return true;
}

// One candidate display: initialised and settled, or why not in failures.
bool tryDisplay(const EglApi& api, EGLDisplay display, const std::string& kind,
                EglDisplayChoice& choice, std::string& failures) {
    std::string why;
    if (display == EGL_NO_DISPLAY) {
        why = api.failure("eglGetPlatformDisplay");
    } else if (api.initialize(display, nullptr, nullptr) != EGL_TRUE) {
        why = api.failure("eglInitialize");
    } else if (settle(api, display, choice, why)) {
        choice.description = kind + (choice.pbuffer ? " with a pbuffer" : "");
        return true;
    }
    // The separator is left out for the first entry, giving for example "surfaceless platform: no
    // OpenGL config; EGL device 0: no OpenGL config".
    failures += (failures.empty() ? "" : "; ") + kind + ": " + why;
    return false;
}

bool tryDevices(const EglApi& api, EglDisplayChoice& choice, std::string& failures) {
    // The null test comes first because queryDevices is optional. The extension is looked up on
    // EGL_NO_DISPLAY, which asks for client extensions, as no display exists yet.
    if (api.queryDevices == nullptr ||
        !api.hasExtension(EGL_NO_DISPLAY, "EGL_EXT_platform_device")) {
        // The leading "; " relies on choose having tried the surfaceless platform first, so
        // failures already holds an entry.
        failures += "; EGL devices: not offered";
        return false;
    }
    std::vector<EGLDeviceEXT> devices(kMaxDevices);
    EGLint count = 0;
    // count comes back no larger than kMaxDevices, which keeps the loop's index inside the vector.
    if (api.queryDevices(kMaxDevices, devices.data(), &count) != EGL_TRUE || count < 1) {
        failures += "; EGL devices: none";
        return false;
    }
    for (EGLint i = 0; i < count; ++i) {
        const EGLDisplay display = api.getPlatformDisplay(
            EGL_PLATFORM_DEVICE_EXT, devices[static_cast<std::size_t>(i)], nullptr);
        if (tryDisplay(api, display, "EGL device " + std::to_string(i), choice, failures)) {
            return true;
        }
    }
    return false;
}

bool choose(const EglApi& api, EglDisplayChoice& choice, std::string& failures) {
    const EGLDisplay surfaceless =
        api.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (tryDisplay(api, surfaceless, "surfaceless platform", choice, failures) ||
        tryDevices(api, choice, failures)) {
        return true;
    }
    // The default display comes last, once the candidates that need no window system have failed.
    const EGLDisplay fallback = api.getDisplay(EGL_DEFAULT_DISPLAY);
    if (fallback == EGL_NO_DISPLAY) {
        failures += "; default display: none";
        return false;
    }
    return tryDisplay(api, fallback, "default display", choice, failures);
}

} // namespace

EGLContext createGl41Context(const EglApi& api, const EglDisplayChoice& choice, std::string& why) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // The client API is the thread's; a host's thread may be bound to another.
    const EGLenum hostApi = api.queryApi();
    if (api.bindApi(EGL_OPENGL_API) != EGL_TRUE) {
        why = api.failure("eglBindAPI(EGL_OPENGL_API)");
        return EGL_NO_CONTEXT;
    }
    const EGLContext context =
        api.createContext(choice.display, choice.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        // The error is read before the host's API is bound again, since a further EGL call would
        // replace the error code.
        why = api.failure("eglCreateContext(OpenGL 4.1 core)");
    }
    // Skipped when the thread already used OpenGL, or when it had no API to go back to.
    if (hostApi != EGL_OPENGL_API && hostApi != EGL_NONE) {
        api.bindApi(hostApi);
    }
    return context;
}

const EglDisplayChoice* chosenEglDisplay(const EglApi& api, std::string& reason) {
    static std::once_flag chosen;
    static EglDisplayChoice choice;
    static bool found = false;
    static std::string failures;
    // A failed search is final too: later calls do not try again but get the same stored reason.
    std::call_once(chosen, [&api] { found = choose(api, choice, failures); });
    if (!found) {
        reason = failures;
        return nullptr;
    }
    return &choice;
}

} // namespace frei0r
