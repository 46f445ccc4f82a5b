/*
 * Brackets a frame's drawing: the constructor captures host state, and the destructor resets
 * before restoring, so the defaults cannot overwrite what is given back.
 */
#include "fx/gl/frame_state_guard.h"

#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"

namespace fx {

FrameStateGuard::FrameStateGuard(std::uint32_t hostFramebuffer)
    : hostFramebuffer_(hostFramebuffer), taken_(HostAppDrawState::capture(hostFramebuffer)) {}

FrameStateGuard::~FrameStateGuard() {
    resetGlState();
    taken_.restore();
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer_);
}

} // namespace fx
