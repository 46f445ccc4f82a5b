#pragma once

#include <cstdint>

namespace fx {

// Leaves the context as hosts expect it after a drawing call: no program,
// vertex array, buffers or textures bound (units 0-7), unit 0 active, blending
// off with ADD and ONE/ZERO, scissor off, all colour channels writable.
// The framebuffer binding and viewport are the caller's.
void resetGlState();

// Whether the host left transform feedback active and not paused, a state in
// which no other program may draw.
bool transformFeedbackRecording();

// Discards stale GL errors (at most 16) and returns the last one read.
std::uint32_t drainGlErrors();

} // namespace fx
