// The module's own context on Windows, where OBS renders with Direct3D 11:
// a hidden window of the module's whose device context carries an OpenGL 4.1
// core context made with wglCreateContextAttribsARB. The window is never
// shown; the copy path draws only into framebuffer objects.
#include "obs/own_context.h"

#include <GL/glew.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/wglew.h>

namespace obsfilter {
namespace {

constexpr wchar_t kWindowClass[] = L"QuilloMosaicObsGlWindow";

// Call it straight after the failing call, before another Win32 call can replace the last error.
std::string win32Failure(const char* step) {
    return std::string(step) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// The module's own instance: the window class is the DLL's, not OBS's.
HINSTANCE moduleInstance() {
    HMODULE module = nullptr;
    // Finds the module by the address of this very function. The reference count is left alone, so
    // there is no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

bool registerWindowClass(HINSTANCE instance) {
    WNDCLASSW windowClass{};
    // CS_OWNDC gives the window one device context for its whole life, which keeps the pixel
    // format set on it.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // The class outlives a single context, so a later create() finds it registered already, and
    // that counts as success.
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Must run before a context is made on dc: wglCreateContext needs a pixel format, and a window's
// format can be set only once.
bool choosePixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    const int index = ChoosePixelFormat(dc, &format);
    return index != 0 && SetPixelFormat(dc, index, &format) == TRUE;
}

// wglCreateContextAttribsARB is an extension entry point: it can only be
// looked up while some context is current, so a legacy one is made first.
// What the thread had current is current again after.
PFNWGLCREATECONTEXTATTRIBSARBPROC findCreateContextAttribs(HDC dc) {
    HDC previousDc = wglGetCurrentDC();
    HGLRC previous = wglGetCurrentContext();
    HGLRC legacy = wglCreateContext(dc);
    if (legacy == nullptr) {
        return nullptr;
    }
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
    if (wglMakeCurrent(dc, legacy) == TRUE) {
        create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    }
    // Outside the if, so the thread's earlier context is put back on both paths, and the legacy
    // one is no longer current when it is deleted. If there was none before, both handles are null
    // and none becomes current.
    wglMakeCurrent(previousDc, previous);
    wglDeleteContext(legacy);
    return create;
}

// The window is looked up from its device context, so this must come before the release.
void destroyWindow(HDC dc) {
    HWND window = WindowFromDC(dc);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

// Owns the rendering context and, through dc_, the hidden window. Windows lets only the thread
// that created a window destroy it, so create and destroy this object on the same thread.
class WglContext final : public OwnContext {
public:
    WglContext(HDC dc, HGLRC context) : dc_(dc), context_(context) {}
    ~WglContext() override {
        if (wglGetCurrentContext() == context_) {
            wglMakeCurrent(nullptr, nullptr);
        }
        // The rendering context goes first, while the device context it was made on still exists.
        wglDeleteContext(context_);
        destroyWindow(dc_);
    }

private:
    bool enter(std::string& why) override {
        // There is one slot for the previous pair, so scopes on the same object must not nest: a
        // second enter() would save this context as the one to return to.
        previousDc_ = wglGetCurrentDC();
        previous_ = wglGetCurrentContext();
        if (wglMakeCurrent(dc_, context_) != TRUE) {
            why = win32Failure("wglMakeCurrent");
            return false;
        }
        return true;
    }
    void leave() override { wglMakeCurrent(previousDc_, previous_); }

    HDC dc_;
    HGLRC context_;
    HDC previousDc_ = nullptr;
    HGLRC previous_ = nullptr;
};

} // namespace

// The order is fixed by what each step needs: class, window, device context, pixel format, then
// the extension lookup, and last the core context. Each failure undoes the steps before it except
// the class registration. The context returned is not current.
std::unique_ptr<OwnContext> OwnContext::create(std::string& reason) {
    HINSTANCE instance = moduleInstance();
    if (!registerWindowClass(instance)) {
        reason = win32Failure("RegisterClassW");
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"quillo-mosaic", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                  16, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        reason = win32Failure("CreateWindowExW");
        return nullptr;
    }
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        reason = win32Failure("GetDC");
        // Without a device context destroyWindow could not find the window, so it is destroyed
        // directly.
        DestroyWindow(window);
        return nullptr;
    }
    // The argument is built before the body runs, so win32Failure reads the error before the
    // clean-up can change it.
    auto giveUp = [&](const std::string& why) -> std::unique_ptr<OwnContext> {
        reason = why;
        destroyWindow(dc);
        return nullptr;
    };
    if (!choosePixelFormat(dc)) {
        return giveUp(win32Failure("SetPixelFormat"));
    }
    const auto createContextAttribs = findCreateContextAttribs(dc);
    if (createContextAttribs == nullptr) {
        return giveUp("wglCreateContextAttribsARB is not available");
    }
    // Name and value pairs, ended by a single 0.
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              1,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              0};
    // The null second argument means that no objects are shared with another context.
    HGLRC context = createContextAttribs(dc, nullptr, attributes);
    if (context == nullptr) {
        return giveUp(win32Failure("wglCreateContextAttribsARB(OpenGL 4.1 core)"));
    }
    return std::make_unique<WglContext>(dc, context);
}

} // namespace obsfilter
