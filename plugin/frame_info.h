#pragma once

#include "fx/subject/subject_result.h"

#include <cstdint>

namespace fx {

// The frame clock's rules in every host layer: an instance's first frame
// counts 1/60 s, and no step counts more than a quarter of a second, so a
// stall does not make the look jump.
inline constexpr double kFirstFrameDelta = 1.0 / 60.0;
inline constexpr double kMaxFrameDelta = 0.25;

// Everything a look gets for one frame; lives on the stack during render().
struct FrameInfo {
    // The output's rectangle in hostFramebuffer: drawn from (x, y), lower left.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double time = 0.0;      // effect time, seconds
    double deltaTime = 0.0; // 1/60 on the first frame, never above 0.25
    std::int64_t frame = 0;
    float bpm = 120.0f;
    float barPhase = 0.0f; // 0 <= barPhase < 1
    double beats = -1.0;   // beats since time 0 from the host's time; below 0: count from barPhase
    float seed = 0.0f;     // where random flips start; 0 is the pattern FFGL hosts see
    std::uint32_t inputTexture = 0;
    float maxU = 1.0f; // input width / hardware width
    float maxV = 1.0f;
    std::uint32_t maskTexture = 0;
    bool maskIsPerson = false;
    const SubjectResult* analysis = nullptr;
    std::uint32_t hostFramebuffer = 0;
    const float* params = nullptr;
    float mix = 1.0f;
};

} // namespace fx
