// An OpenGL 4.1 core context of the module's own, for the copy path: EGL on
// Linux (the frei0r layer's, own_context_egl.cpp), WGL on Windows
// (own_context_wgl.cpp). macOS has none (own_context_none.cpp): OBS 29 draws
// with OpenGL there, so the shared path is the only one. Used on OBS's
// graphics thread alone, current only while the copy path draws a frame.
#pragma once

#include <memory>
#include <string>

namespace obsfilter {

class OwnContext {
public:
    // Not current anywhere; null, with the reason, when the machine offers
    // no OpenGL 4.1 core context.
    static std::unique_ptr<OwnContext> create(std::string& reason);
    virtual ~OwnContext() = default;

    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    // The context current on the calling thread for the scope's life; what
    // the thread had current before (OBS's own, if it renders with OpenGL)
    // is current again after.
    class Scope {
    public:
        explicit Scope(OwnContext& context) : context_(context), current_(context.enter(why_)) {}
        ~Scope() {
            if (current_) {
                context_.leave();
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // False (why() says why) when the context could not be made current.
        bool current() const { return current_; }
        const std::string& why() const { return why_; }

    private:
        OwnContext& context_;
        std::string why_;
        bool current_;
    };

protected:
    OwnContext() = default;

private:
    // Makes the context current, keeping what the thread had; false with
    // the reason.
    virtual bool enter(std::string& why) = 0;
    // Gives the thread back what it had before enter().
    virtual void leave() = 0;
};

} // namespace obsfilter
