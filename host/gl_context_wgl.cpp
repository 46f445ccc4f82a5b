// GlContext on Windows: a hidden window whose device context carries an
// OpenGL 4.1 core context made with wglCreateContextAttribsARB. The window
// is never shown; drawing goes only into framebuffer objects.
#include "host/gl_context.h"
#include "host/gl_entry_points.h"

#include <GL/glew.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/wglew.h>

namespace host {
namespace {

constexpr wchar_t kWindowClass[] = L"QuilloHostGlWindow";

std::string win32Failure(const char* step) {
    return std::string(step) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// The class belongs to the whole process, so a second create() finds it already registered; that
// is accepted as success.
bool registerWindowClass() {
    WNDCLASSW windowClass{};
    // CS_OWNDC gives the window one private device context for its whole life, so the pixel format
    // and the DC kept in GlContext stay valid together.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// ChoosePixelFormat returns the closest match, not necessarily an exact one. The format must be
// set before wglCreateContext can work on this DC, and Windows lets it be set only once per
// window.
bool choosePixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int index = ChoosePixelFormat(dc, &format);
    return index != 0 && SetPixelFormat(dc, index, &format) == TRUE;
}

// wglCreateContextAttribsARB is an extension entry point: it can only be
// looked up while some context is current, so a legacy one is made first.
PFNWGLCREATECONTEXTATTRIBSARBPROC findCreateContextAttribs(HDC dc) {
    HGLRC legacy = wglCreateContext(dc);
    if (legacy == nullptr) {
        return nullptr;
    }
    // Stays null when the legacy context cannot be made current or the driver lacks the extension;
    // create() reports both as not available.
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
    if (wglMakeCurrent(dc, legacy) == TRUE) {
        create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    }
    // Leaves the thread with no current context, even if it had one before the lookup.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    return create;
}

// The window handle is not stored anywhere else: it is recovered from the DC, so the lookup has to
// come before ReleaseDC. DestroyWindow works only on the thread that created the window, which
// ties a GlContext's destruction to that thread too.
void destroyWindow(HDC dc) {
    HWND window = WindowFromDC(dc);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

} // namespace

std::unique_ptr<GlContext> GlContext::create(std::string& error, GlContextOptions options) {
    if (!registerWindowClass()) {
        error = win32Failure("RegisterClassW");
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"quillo host", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                  16, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        error = win32Failure("CreateWindowExW");
        return nullptr;
    }
    HDC dc = GetDC(window);
    // The reason comes in as a finished string: win32Failure() runs while the argument is
    // evaluated, before destroyWindow() can change the last error code.
    auto giveUp = [&](const std::string& reason) {
        error = reason;
        destroyWindow(dc);
        return nullptr;
    };
    if (dc == nullptr) {
        DestroyWindow(window);
        error = win32Failure("GetDC");
        return nullptr;
    }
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
    HGLRC context = createContextAttribs(dc, nullptr, attributes);
    if (context == nullptr) {
        return giveUp(win32Failure("wglCreateContextAttribsARB(OpenGL 4.1 core)"));
    }
    // The object now owns both the DC and the context, so the returns below need no giveUp;
    // calling it as well would destroy the window twice.
    std::unique_ptr<GlContext> result(new GlContext(dc, context, options));
    if (!result->makeCurrent()) {
        error = win32Failure("wglMakeCurrent");
        return nullptr;
    }
    // Needs the context made current just above, because entry points are looked up through it.
    if (!loadGlEntryPoints(error)) {
        return nullptr;
    }
    return result;
}

GlContext::~GlContext() {
    // The context is released and deleted while its DC still exists; the window goes last.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context_));
    destroyWindow(static_cast<HDC>(display_));
}

bool GlContext::makeCurrent() const {
    return wglMakeCurrent(static_cast<HDC>(display_), static_cast<HGLRC>(context_)) == TRUE;
}

bool GlContext::releaseCurrent() {
    // Having nothing current counts as success, so calling this twice is harmless.
    return wglGetCurrentContext() == nullptr || wglMakeCurrent(nullptr, nullptr) == TRUE;
}

bool GlContext::anyCurrent() {
    return wglGetCurrentContext() != nullptr;
}

} // namespace host
