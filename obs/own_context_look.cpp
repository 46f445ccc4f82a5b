/*
 * Draws frames held in memory with a shell that lives in a separate GL context, and reads the
 * results back. The calls go start, then resize, then for each frame fill input() and call draw.
 * Each step that touches GL opens an OwnContext::Scope first, so the caller's context returns when
 * the step ends.
 */
#include "obs/own_context_look.h"

#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl_loading.h"
#include "fx/gl/gl_state.h"

#include <utility>

namespace obsfilter {

OwnContextLook::OwnContextLook(ContextMaker makeContext) : makeContext_(std::move(makeContext)) {}

OwnContextLook::~OwnContextLook() {
    // GL objects can be deleted only while their context is current, so this runs before the
    // members, context_ among them, are destroyed.
    if (context_ != nullptr) {
        const OwnContext::Scope scope(*context_);
        if (scope.current()) {
            shell_.releaseGL();
            frame_.release();
        }
    }
}

bool OwnContextLook::start(std::string& reason) {
    context_ = makeContext_(reason);
    if (context_ == nullptr) {
        return false;
    }
    const OwnContext::Scope scope(*context_);
    if (!scope.current()) {
        reason = scope.why();
        return false;
    }
    if (!fx::loadGlEntryPoints(reason)) {
        return false;
    }
    const bool ready = shell_.initGL();
    // Runs whether or not initGL succeeded, so a failed set-up leaves no state behind either.
    fx::resetGlState();
    if (!ready) {
        reason = "the look's OpenGL set-up failed in the module's own context";
    }
    return ready;
}

bool OwnContextLook::resize(std::uint32_t width, std::uint32_t height, std::string& reason) {
    // frameMade_ is part of the test so that a failed creation is tried again at the same size.
    if (width == width_ && height == height_ && frameMade_) {
        return true;
    }
    width_ = width;
    height_ = height;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. Pointers taken earlier
    // from input() or draw() are invalid after this.
    in_.assign(std::size_t{width} * height, 0);
    out_.assign(in_.size(), 0);
    frameMade_ = false;
    if (context_ == nullptr) {
        reason = "the module's own context was never made";
        return false;
    }
    const OwnContext::Scope scope(*context_);
    if (!scope.current()) {
        reason = scope.why();
        return false;
    }
    frame_.release();
    frameMade_ = frame_.create({width, height}, reason);
    fx::resetGlState();
    return frameMade_;
}

const std::uint32_t* OwnContextLook::draw(const fx::FrameInfo& frame, double now,
                                          std::string& reason) {
    if (!frameMade_ || static_cast<std::uint32_t>(frame.width) != width_ ||
        static_cast<std::uint32_t>(frame.height) != height_) {
        reason = "the frame is not of the size the module's own context was made for";
        return nullptr;
    }
    // Declared before the state guard, so the guard's destructor still runs with this context
    // current.
    const OwnContext::Scope scope(*context_);
    if (!scope.current()) {
        reason = scope.why();
        return nullptr;
    }
    // The module's own context: nothing of OBS's to give back, and the
    // rule of every host layer leaves it neutral for the next frame.
    const fx::FrameStateGuard frameState(0);
    if (!frame_.upload(in_.data(), reason)) {
        return nullptr;
    }
    // Only the two GL names are swapped for this context's own; the other fields stay as the
    // caller gave them.
    fx::FrameInfo own = frame;
    own.inputTexture = frame_.inputTexture();
    own.hostFramebuffer = frame_.target().fbo;
    shell_.render(own, {.now = now});
    // The pointer is into out_, which the next draw overwrites.
    return frame_.readBack(out_.data(), reason) ? out_.data() : nullptr;
}

} // namespace obsfilter
