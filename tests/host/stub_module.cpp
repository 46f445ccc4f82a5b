// Supports: tests/host/plugin_module_test.cpp (the quillo_stub_module module).
// A minimal plugin module for testing the host harness on its own: three
// parameters, and a frame that clears the host framebuffer to a colour made
// of the parameter values. Every call it understands is echoed to the log
// callback so tests can see exactly what the harness sent.
#include "ffgl/abi.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
// Must come before the GL headers: glext.h declares prototypes such as glBindFramebuffer only when
// this is defined, and the non-Windows bindFramebuffer calls that function directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#if defined(_WIN32)
#define STUB_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the entry points visible even in a build that hides symbols by default; extern "C" keeps
// their names unmangled for lookup by name.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace ffgl;

#if defined(_WIN32)
// opengl32.dll exports only OpenGL 1.1; later entry points come from the
// driver, valid while its context is current.
void bindFramebuffer(GLuint framebuffer) {
    const auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("glBindFramebuffer")));
    bind(GL_FRAMEBUFFER, framebuffer);
}
#else
void bindFramebuffer(GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}
#endif

// State of one instance, created by kInstantiateGL and deleted by kDeinstantiateGL. The values are
// indexed by parameter number, in the same order as kNames and kTypes.
struct StubInstance {
    FFGLViewportStruct viewport{};
    float values[3] = {0.5f, 0.0f, 0.0f};
    char display[32] = {};
};

const char* const kNames[3] = {"Level", "Flip", "Color"};
const FFUInt32 kTypes[3] = {kParamStandard, kParamBoolean, kParamOption};
const char* const kColors[3] = {"Red", "Blue", "Black"};

// Shared by every instance in the module; while it is null, logLine does nothing.
LogCallbackFn logCallback = nullptr;

// Every value goes through printf as a double; unused ones are ignored.
void logLine(const char* format, double a, double b = 0.0, double c = 0.0) {
    if (logCallback != nullptr) {
        // The text lives on the stack, so the pointer given to the callback is valid only during
        // the call. Longer lines are cut to 127 characters.
        char line[128];
        std::snprintf(line, sizeof line, format, a, b, c);
        logCallback(line);
    }
}

FFMixed fail() {
    return mixedUInt(kFail);
}

// Draws without sampling the input: the first texture is required, but only its size is used, for
// the log line.
FFMixed process(StubInstance& instance, const ProcessOpenGLStruct* frame) {
    if (frame == nullptr || frame->numInputTextures < 1 || frame->inputTextures == nullptr ||
        frame->inputTextures[0] == nullptr) {
        return fail();
    }
    const FFGLTextureStruct& input = *frame->inputTextures[0];
    logLine("process %.0fx%.0f fbo %.0f", input.Width, input.Height, frame->HostFBO);
    // The clear acts on whatever framebuffer is bound, so the host's must be bound first.
    bindFramebuffer(frame->HostFBO);
    glViewport(0, 0, static_cast<GLsizei>(instance.viewport.width),
               static_cast<GLsizei>(instance.viewport.height));
    // Color runs from 0 to 2, so halving it fits the blue channel: Level 0.5, Flip 1 and Color 1
    // clear to (0.5, 1, 0.5, 1).
    glClearColor(instance.values[0], instance.values[1], instance.values[2] / 2.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return mixedUInt(kSuccess);
}

FFMixed instanceCall(FFUInt32 code, FFMixed input, StubInstance& instance) {
    switch (code) {
    case kSetParameter: {
        const auto* setting = static_cast<const SetParameterStruct*>(input.PointerValue);
        // The number indexes values directly, so 3 and above must be refused before the write.
        if (setting == nullptr || setting->ParameterNumber >= 3) {
            return fail();
        }
        // The integer member carries the float's bit pattern, so it is reinterpreted, not
        // converted. The value is stored without clamping.
        instance.values[setting->ParameterNumber] = bitsFloat(setting->NewParameterValue.UIntValue);
        logLine("set %.0f %.3f", setting->ParameterNumber,
                instance.values[setting->ParameterNumber]);
        return mixedUInt(kSuccess);
    }
    case kGetParameter:
        return input.UIntValue < 3 ? mixedUInt(floatBits(instance.values[input.UIntValue]))
                                   : fail();
    case kGetParameterDisplay:
        if (input.UIntValue >= 3) {
            return fail();
        }
        // The text is kept in the instance because its pointer is returned. It lasts until the
        // next display query on this instance or its release; 0.5 gives "0.50".
        std::snprintf(instance.display, sizeof instance.display, "%.2f",
                      static_cast<double>(instance.values[input.UIntValue]));
        return mixedPointer(instance.display);
    case kSetBeatInfo: {
        const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (beat == nullptr) {
            return fail();
        }
        logLine("beat %.2f %.4f", static_cast<double>(beat->bpm),
                static_cast<double>(beat->barPhase));
        return mixedUInt(kSuccess);
    }
    case kResize: {
        const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (viewport == nullptr) {
            return fail();
        }
        instance.viewport = *viewport;
        logLine("resize %.0fx%.0f", viewport->width, viewport->height);
        return mixedUInt(kSuccess);
    }
    case kProcessOpenGL:
        return process(instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    case kDeinstantiateGL:
        // The reference dangles from here on, so the log line below uses no instance data.
        delete &instance;
        logLine("release", 0.0);
        return mixedUInt(kSuccess);
    default:
        return fail();
    }
}

} // namespace

STUB_EXPORT void SetLogCallback(LogCallbackFn callback) {
    logCallback = callback;
}

// Answers module-wide queries itself and passes other codes to instanceCall, which needs an
// instance made by kInstantiateGL.
STUB_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    switch (code) {
    case kInitialiseV2:
    case kDeinitialise:
        return mixedUInt(kSuccess);
    case kGetNumParameters:
        return mixedUInt(3);
    case kGetParameterName:
        // An unknown number gives a null pointer, not kFail, because the caller reads the result
        // as text.
        return input.UIntValue < 3 ? mixedPointer(kNames[input.UIntValue]) : mixedPointer(nullptr);
    case kGetParameterType:
        return input.UIntValue < 3 ? mixedUInt(kTypes[input.UIntValue]) : fail();
    case kGetNumParameterElements:
        // Only parameter 2, the option, has several elements, one for each entry of kColors; the
        // others report 1.
        return input.UIntValue < 3 ? mixedUInt(input.UIntValue == 2 ? 3 : 1) : fail();
    case kGetParameterElementName: {
        const auto* query = static_cast<const ParameterElementQuery*>(input.PointerValue);
        const bool valid =
            query != nullptr && query->ParameterNumber == 2 && query->ElementNumber < 3;
        return mixedPointer(valid ? kColors[query->ElementNumber] : nullptr);
    }
    case kInstantiateGL: {
        const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        // An empty viewport is refused here, before anything is allocated; kResize checks only for
        // null.
        if (viewport == nullptr || viewport->width == 0 || viewport->height == 0) {
            return fail();
        }
        auto* created = new StubInstance;
        created->viewport = *viewport;
        // This pointer is the instance handle: the host passes it back with later calls and owns
        // it until kDeinstantiateGL.
        return mixedPointer(created);
    }
    default:
        if (instance == nullptr) {
            return fail();
        }
        return instanceCall(code, input, *static_cast<StubInstance*>(instance));
    }
}
