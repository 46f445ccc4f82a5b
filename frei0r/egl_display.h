#pragma once

#include "frei0r/egl_library.h"

#include <string>

namespace frei0r {

// The display every instance makes its context on, and how: Mesa's
// surfaceless platform first, then each EGL device, then the default display.
// A display without surfaceless contexts gets a 1x1 pbuffer per context.
struct EglDisplayChoice {
    EGLDisplay display = EGL_NO_DISPLAY;
    // EGL_NO_CONFIG_KHR where contexts need none.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    bool pbuffer = false;
    std::string description;
};

// Chosen once per process, the first that gives an OpenGL 4.1 core context.
// Never terminated: the host may share the display, and a terminated one
// takes every context on it along. Null, with every attempt's failure.
const EglDisplayChoice* chosenEglDisplay(const EglApi& api, std::string& reason);

// An OpenGL 4.1 core context on the chosen display, not current anywhere;
// EGL_NO_CONTEXT, with why, on failure. The calling thread keeps its bound
// client API.
EGLContext createGl41Context(const EglApi& api, const EglDisplayChoice& choice, std::string& why);

} // namespace frei0r
