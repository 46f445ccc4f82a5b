#pragma once

#include <cstdint>

namespace fx {

class Program;
struct FrameInfo;

// Makes the look's program current and uploads the uniforms every look
// reads (the effect header's), with the input on unit 0 and the mask on
// unit 1 as the caller's pass binds them. paramCount of the frame's values
// fill uP[]; the slots past them are 0.
void setEffectUniforms(Program& program, const FrameInfo& frame, std::int32_t paramCount);

} // namespace fx
