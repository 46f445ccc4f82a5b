#pragma once

#include "fx/gl/pass_state.h"

#include <array>
#include <cstdint>

namespace fx {

// The host's state that the plugin's passes change but that a host does not
// expect to find reset after a call (unlike program, textures, buffers,
// blending, colour mask and scissor): taken when a frame starts drawing and
// put back when it ends, so a host drawing with depth testing, culling, line
// polygons, sRGB encoding or its own samplers keeps them.
struct HostDrawState {
    bool depthTest = false;
    bool stencilTest = false;
    bool cullFace = false;
    bool colorLogicOp = false;
    bool rasterizerDiscard = false;
    bool framebufferSrgb = false;
    std::int32_t polygonMode = 0;
    std::array<std::int32_t, kPassUnits> samplers{};

    static HostDrawState capture();
    void restore() const;
};

} // namespace fx
