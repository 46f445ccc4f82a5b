#include "obs/copy_path.h"

#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl_loading.h"
#include "fx/gl/gl_state.h"

#include <cstring>

namespace obsfilter {

CopyPath::~CopyPath() {
    if (context_ != nullptr) {
        const OwnContext::Scope scope(*context_);
        if (scope.current()) {
            shell_.releaseGL();
            frame_.release();
        }
    }
    context_.reset();
    gs_stagesurface_destroy(stage_);
    gs_texture_destroy(result_);
}

bool CopyPath::start(std::string& reason) {
    context_ = OwnContext::create(reason);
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
    fx::resetGlState();
    if (!ready) {
        reason = "the look's OpenGL set-up failed in the module's own context";
    }
    return ready;
}

bool CopyPath::resize(std::uint32_t width, std::uint32_t height, std::string& reason) {
    if (width == width_ && height == height_ && frameMade_) {
        return true;
    }
    gs_stagesurface_destroy(stage_);
    gs_texture_destroy(result_);
    stage_ = gs_stagesurface_create(width, height, GS_RGBA);
    result_ = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_DYNAMIC);
    width_ = width;
    height_ = height;
    in_.assign(std::size_t{width} * height, 0);
    out_.assign(in_.size(), 0);
    if (stage_ == nullptr || result_ == nullptr) {
        reason = "OBS made no stage surface or texture of " + std::to_string(width) + "x" +
                 std::to_string(height);
        frameMade_ = false;
        return false;
    }
    const OwnContext::Scope scope(*context_);
    if (!scope.current()) {
        reason = scope.why();
        frameMade_ = false;
        return false;
    }
    frame_.release();
    frameMade_ = frame_.create({width, height}, reason);
    fx::resetGlState();
    return frameMade_;
}

gs_texture_t* CopyPath::draw(gs_texture_t* input, const fx::FrameInfo& frame, double now,
                             std::string& reason) {
    const auto width = static_cast<std::uint32_t>(frame.width);
    const auto height = static_cast<std::uint32_t>(frame.height);
    if (!resize(width, height, reason)) {
        return nullptr;
    }
    // The picture into memory, its rows packed.
    gs_stage_texture(stage_, input);
    std::uint8_t* mapped = nullptr;
    std::uint32_t lineSize = 0;
    if (!gs_stagesurface_map(stage_, &mapped, &lineSize)) {
        reason = "the stage surface could not be read";
        return nullptr;
    }
    const std::size_t row = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(in_.data() + std::size_t{y} * width, mapped + std::size_t{y} * lineSize, row);
    }
    gs_stagesurface_unmap(stage_);

    bool drawn = false;
    {
        const OwnContext::Scope scope(*context_);
        if (!scope.current()) {
            reason = scope.why();
            return nullptr;
        }
        // The module's own context: nothing of OBS's to give back, and the
        // rule of every host layer leaves it neutral for the next frame.
        const fx::FrameStateGuard frameState(0);
        if (frame_.upload(in_.data(), reason)) {
            fx::FrameInfo own = frame;
            own.inputTexture = frame_.inputTexture();
            own.hostFramebuffer = frame_.target().fbo;
            shell_.render(own, {.now = now});
            drawn = frame_.readBack(out_.data(), reason);
        }
    }
    if (!drawn) {
        return nullptr;
    }
    gs_texture_set_image(result_, reinterpret_cast<const std::uint8_t*>(out_.data()),
                         static_cast<std::uint32_t>(row), false);
    return result_;
}

} // namespace obsfilter
