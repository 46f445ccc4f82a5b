#pragma once

#include "fx/gl/host_app_draw_state.h"

#include <cstdint>

namespace fx {

// The whole effect of one frame on the GL state its host sees, in one place;
// every host layer draws its frames inside one of these.
//
// On entry it takes the state a host expects to find as it left it and that
// the passes change (HostAppDrawState: depth, stencil, culling, polygon mode,
// logic op, rasteriser discard, sRGB encoding, coverage and sample mask,
// clip distances, the samplers of units 0 and 1, the draw buffers of the
// host's framebuffer). The passes then set everything they draw with
// (beginPass) and unbind what they bound (endPass).
//
// On exit it resets what hosts expect at its defaults after a drawing call
// (resetGlState: no program, vertex array, buffer or texture bound, unit 0
// active, blending off with ADD and ONE/ZERO, scissor off, all channels
// written), gives back what it took, and binds the host's framebuffer again.
// The viewport stays the host's rectangle, as the last pass set it.
class FrameStateGuard {
public:
    explicit FrameStateGuard(std::uint32_t hostFramebuffer);
    ~FrameStateGuard();
    FrameStateGuard(const FrameStateGuard&) = delete;
    FrameStateGuard& operator=(const FrameStateGuard&) = delete;

private:
    std::uint32_t hostFramebuffer_;
    HostAppDrawState taken_;
};

} // namespace fx
