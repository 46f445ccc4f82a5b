#pragma once

#include <cstdint>

namespace fx {

// What the analysis found in one frame. Coordinates are uv of the whole frame,
// (0, 0) at the lower-left, y up. The defaults are also the report for a frame
// without a person.
struct SubjectResult {
    bool hasPerson = false;
    float box[4] = {0.3f, 0.1f, 0.7f, 0.9f}; // x0, y0, x1, y1
    float head[3] = {0.5f, 0.8f, 0.06f};     // centre x, y; radius in frame heights
    bool hasFace = false;
    float face[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x0, y0, x1, y1
    float faceScore = 0.0f;
    float coverage = 0.0f;   // share of analysed pixels with mask >= 0.5
    float maskChange = 0.0f; // mean absolute change against the previous analysis
    bool inputHasAlpha = false;
    float personLuma[3] = {0.1f, 0.45f, 0.9f}; // 10 %, 50 %, 90 % points
    float frameLuma[3] = {0.1f, 0.45f, 0.9f};
};

} // namespace fx
