/*
 * Takes one frame out of OBS as bytes, has look_ draw it, and puts the result into a texture OBS
 * can show. draw() first calls resize(), which keeps stage_, result_ and look_ at one size, then
 * runs stage, map, copy, unmap, draw and upload in that order. start() must have succeeded before
 * the first draw().
 */
#include "obs/copy_path.h"

#include <cstring>

namespace obsfilter {

CopyPath::~CopyPath() {
    gs_stagesurface_destroy(stage_);
    gs_texture_destroy(result_);
}

bool CopyPath::start(std::string& reason) {
    return look_.start(reason);
}

// frameMade_ turns true only when both OBS objects and look_ have the new size. After a failure it
// is false, so the next frame tries again even at an unchanged size.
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
    if (stage_ == nullptr || result_ == nullptr) {
        reason = "OBS made no stage surface or texture of " + std::to_string(width) + "x" +
                 std::to_string(height);
        frameMade_ = false;
        return false;
    }
    frameMade_ = look_.resize(width, height, reason);
    return frameMade_;
}

// The returned texture stays owned by this object: a later resize or the destructor destroys it,
// so the caller must not.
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
    // A mapped row can be longer than its pixels. At width 1001 a row holds 4004 bytes, but
    // lineSize may be larger, so source rows advance by lineSize bytes and target rows by width
    // pixels.
    const std::size_t row = std::size_t{width} * 4;
    std::uint32_t* in = look_.input();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(in + std::size_t{y} * width, mapped + std::size_t{y} * lineSize, row);
    }
    // The mapped pointer is invalid from here on, so the copy has to be finished first.
    gs_stagesurface_unmap(stage_);

    const std::uint32_t* out = look_.draw(frame, now, reason);
    if (out == nullptr) {
        return nullptr;
    }
    gs_texture_set_image(result_, reinterpret_cast<const std::uint8_t*>(out),
                         static_cast<std::uint32_t>(row), false);
    return result_;
}

} // namespace obsfilter
