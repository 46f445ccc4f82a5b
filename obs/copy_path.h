// The frame's way through a GL context of the module's own, for a renderer
// that is not OpenGL (and, forced by a setting, on Linux for tests): the
// source's picture read back through libobs's stage surface, drawn by a
// shell of its own in the module's context, and handed back to OBS through a
// texture update. Everything on OBS's graphics thread. The drawing itself is
// OwnContextLook's (own_context_look.h); this side is OBS's textures alone.
#pragma once

#include "obs/own_context_look.h"
#include "plugin/effect_shell.h"

#include <obs.h>

#include <cstdint>
#include <string>

namespace obsfilter {

class CopyPath {
public:
    CopyPath() = default;
    // Inside OBS's graphics context.
    ~CopyPath();
    CopyPath(const CopyPath&) = delete;
    CopyPath& operator=(const CopyPath&) = delete;

    // The context and the look made once; false with the reason.
    bool start(std::string& reason);
    fx::EffectShell& shell() { return look_.shell(); }

    // The look of `input` (rows top-down, OBS's way), into a texture of
    // OBS's; null with the reason when the frame could not be drawn.
    gs_texture_t* draw(gs_texture_t* input, const fx::FrameInfo& frame, double now,
                       std::string& reason);

private:
    bool resize(std::uint32_t width, std::uint32_t height, std::string& reason);

    OwnContextLook look_;
    bool frameMade_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    gs_stagesurf_t* stage_ = nullptr;
    gs_texture_t* result_ = nullptr;
};

} // namespace obsfilter
