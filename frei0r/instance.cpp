/*
 * Runs one filter instance from construction to destruction. create refuses empty frames, then
 * startDrawing tries to set up the context, the frame's textures and the renderer; when a step
 * reports failure, context_ and renderer_ end up null and the instance only copies frames. update
 * picks its path by context_: draw uploads, renders and reads back, and a frame that fails there
 * is copied through instead. GL work runs inside a CurrentScope, checked first, because the host
 * may change threads between calls.
 */
#include "frei0r/instance.h"

#include "frei0r/diagnostics.h"
#include "frei0r/gl_loading.h"
#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl_state.h"
#include "fx/log.h"

#include <cstring>

namespace frei0r {
namespace {

constexpr const char* kPassingThrough = "; frames pass through unchanged";

// Each condition is the same for every instance that meets it: said once.
ReportOnce noContext;
ReportOnce setUpFailed;
ReportOnce frameFailed;

} // namespace

std::unique_ptr<Instance> Instance::create(unsigned int width, unsigned int height) {
    const FrameSize size{width, height};
    const std::string problem = emptyFrameProblem(size);
    if (!problem.empty()) {
        reportLine(problem);
        return nullptr;
    }
    std::unique_ptr<Instance> instance(new Instance(size));
    instance->startDrawing();
    return instance;
}

Instance::Instance(FrameSize size) : size_(size), parameters_(moduleParameters()) {}

Instance::~Instance() {
    fx::FlushLog();
    if (context_ != nullptr) {
        // GL objects can only be freed with their context current, so renderer and frame release
        // theirs inside this scope, before the context itself goes.
        const OffscreenContext::CurrentScope scope(*context_);
        if (scope.current()) {
            renderer_->releaseGL();
            frame_.release();
        }
    }
    renderer_.reset();
    context_.reset();
    fx::FlushLog();
}

void Instance::startDrawing() {
    fx::FlushLog();
    std::string reason;
    context_ = OffscreenContext::create(reason);
    if (context_ == nullptr) {
        noContext("no OpenGL 4.1 context: " + reason + kPassingThrough);
        return;
    }
    // Said by each instance of such a size: another size may well be drawn.
    std::string sizeRefused;
    bool ready = false;
    {
        const OffscreenContext::CurrentScope scope(*context_);
        if (!scope.current()) {
            reason = scope.why();
        } else if (ensureGlEntryPoints(&OffscreenContext::glProc, reason)) {
            // The limits can be queried only after the entry points are loaded, and the size is
            // tested before setUpGl so that no texture beyond them is requested.
            sizeRefused = oversizeProblem(size_, largestFrameEdge());
            ready = sizeRefused.empty() && setUpGl(reason);
            if (!ready) {
                // renderer_ is still null when the size was refused or frame_.create failed.
                if (renderer_ != nullptr) {
                    renderer_->releaseGL();
                }
                frame_.release();
                fx::resetGlState();
            }
        }
    }
    // The context is dropped only after the scope above has ended, since that refers to it. The
    // null context_ is what later sends update to passThrough.
    if (!ready) {
        renderer_.reset();
        context_.reset();
        if (!sizeRefused.empty()) {
            reportLine(sizeRefused + kPassingThrough);
        } else {
            setUpFailed("OpenGL set-up failed: " + reason + kPassingThrough);
        }
    }
    fx::FlushLog();
}

bool Instance::setUpGl(std::string& reason) {
    if (!frame_.create(size_, reason)) {
        return false;
    }
    renderer_ = makeFrameRenderer();
    if (!renderer_->initGL()) {
        reason = "the renderer did not start";
        return false;
    }
    fx::resetGlState();
    return true;
}

void Instance::update(double time, const std::uint32_t* in, std::uint32_t* out) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    fx::FlushLog();
    std::string reason;
    if (context_ == nullptr) {
        passThrough(in, out);
    } else if (!draw(time, in, out, reason)) {
        frameFailed("a frame could not be drawn: " + reason + "; such frames pass through");
        passThrough(in, out);
    }
    fx::FlushLog();
}

// The state guard is declared after the scope and so is destroyed before it, while the scope still
// holds the context.
bool Instance::draw(double time, const std::uint32_t* in, std::uint32_t* out, std::string& reason) {
    const OffscreenContext::CurrentScope scope(*context_);
    if (!scope.current()) {
        reason = scope.why();
        return false;
    }
    // The module's own context: nothing of a host's to give back, and the
    // same rule as in every host layer leaves it neutral for the next frame.
    const fx::FrameStateGuard frameState(0);
    bool drawn = frame_.upload(in, reason);
    if (drawn) {
        const FrameInput input{.texture = frame_.inputTexture(),
                               .width = static_cast<std::int32_t>(size_.width),
                               .height = static_cast<std::int32_t>(size_.height),
                               .time = time,
                               .params = parameters_.values()};
        drawn = renderer_->render(input, frame_.target());
        if (!drawn) {
            reason = "the renderer refused it";
        }
    }
    // A frame that failed to upload or render is not read back; update then fills out through
    // passThrough.
    return drawn && frame_.readBack(out, reason);
}

void Instance::passThrough(const std::uint32_t* in, std::uint32_t* out) const {
    // When both are one buffer the pixels are already in place; memmove also copes with partial
    // overlap.
    if (in != out) {
        std::memmove(out, in, size_.bytes());
    }
}

} // namespace frei0r
