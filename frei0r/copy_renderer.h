#pragma once

#include "frei0r/frame_renderer.h"
#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/program.h"

namespace frei0r {

// Draws the input unchanged, texel for texel: the stand-in for the look.
class CopyRenderer final : public FrameRenderer {
public:
    bool initGL() override;
    bool render(const FrameInput& input, const fx::RenderTarget& target) override;
    void releaseGL() override;

private:
    fx::Program program_;
    fx::FullscreenTriangle triangle_;
};

} // namespace frei0r
