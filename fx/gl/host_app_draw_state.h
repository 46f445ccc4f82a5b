#pragma once

#include "fx/gl/pass_state.h"

#include <array>
#include <cstdint>

namespace fx {

// The host's state that the plugin's passes change but that a host does not
// expect to find reset after a call (unlike program, textures, buffers,
// blending, colour mask and scissor): taken when a frame starts drawing and
// put back when it ends, so a host drawing with depth testing, culling, line
// polygons, sRGB encoding, multisample coverage, clip planes, its own
// samplers or its own choice of draw buffers keeps them.
struct HostAppDrawState {
    // The capabilities kept, in the order of kKeptCapabilities.
    static constexpr int kCapabilities = 9 + kClipDistances;
    // The draw buffers of a host framebuffer that are given back.
    static constexpr int kDrawBuffers = 8;

    std::array<bool, kCapabilities> capabilities{};
    std::int32_t polygonMode = 0;
    std::array<std::int32_t, kPassUnits> samplers{};
    // The host framebuffer whose draw buffers were taken; 0 for none.
    std::uint32_t framebuffer = 0;
    std::array<std::int32_t, kDrawBuffers> drawBuffers{};

    // hostFramebuffer is the one the frame draws into; its draw buffers are
    // read with it bound for drawing, and the draw binding is put back.
    static HostAppDrawState capture(std::uint32_t hostFramebuffer);
    void restore() const;

    // Whether a kept capability (GL_DEPTH_TEST, ...) was on.
    bool enabled(std::uint32_t capability) const;
};

} // namespace fx
