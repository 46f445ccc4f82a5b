// An OpenGL 4.1 core context of the module's own, one per instance, so that
// instances on different threads draw at the same time. A frei0r host calls
// an instance from whichever thread it likes, one at a time: the context is
// made current for one call and released before the call returns.
// EGL on Linux (offscreen_context_egl.cpp); another platform brings its own
// file behind this class.
#pragma once

#include <memory>
#include <string>

namespace frei0r {

using GlProc = void (*)();

class OffscreenContext {
public:
    // Not current on any thread; null, with the reason, when the machine
    // offers no OpenGL 4.1 core context.
    static std::unique_ptr<OffscreenContext> create(std::string& reason);
    // Not current anywhere when called.
    ~OffscreenContext();

    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // An OpenGL function of the driver behind these contexts, or null.
    static GlProc glProc(const char* name);

    // The context current on the calling thread for the scope's life. What
    // the thread had current before (a host's own context) is current again
    // after, or nothing.
    class CurrentScope {
    public:
        explicit CurrentScope(const OffscreenContext& context);
        ~CurrentScope();

        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

        // False (why() says why) when the context could not be made current.
        bool current() const { return current_; }
        const std::string& why() const { return why_; }

    private:
        struct ThreadState {
            void* display = nullptr;
            void* draw = nullptr;
            void* read = nullptr;
            void* context = nullptr;
            unsigned int api = 0;
        };

        const OffscreenContext& context_;
        ThreadState previous_;
        bool current_ = false;
        std::string why_;
    };

private:
    OffscreenContext(void* display, void* context, void* surface)
        : display_(display), context_(context), surface_(surface) {}

    void* display_;
    void* context_;
    // The 1x1 pbuffer on displays without surfaceless contexts; else null.
    void* surface_;
};

} // namespace frei0r
