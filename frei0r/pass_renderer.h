#pragma once

#include "frei0r/frame_renderer.h"
#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/program.h"

namespace frei0r {

// One full-screen pass over the target. The fragment body (after the common
// GLSL library) reads the input as uIn on unit 0 and the frame's time as uTime.
class PassRenderer final : public FrameRenderer {
public:
    PassRenderer(const char* fragmentBody, const char* name)
        : fragmentBody_(fragmentBody), name_(name) {}

    bool initGL() override;
    bool render(const FrameInput& input, const fx::RenderTarget& target) override;
    void releaseGL() override;

private:
    const char* fragmentBody_;
    const char* name_;
    fx::Program program_;
    fx::FullscreenTriangle triangle_;
};

} // namespace frei0r
