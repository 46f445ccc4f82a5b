// The drawing step of a frame: the one piece the look replaces. Everything
// around it (the context, the upload, the read-back, the host calls) is the
// module's.
#pragma once

#include "fx/gl/render_target.h"

#include <cstdint>
#include <memory>
#include <span>

namespace frei0r {

struct FrameInput {
    // RGBA8, the host's frame upright as a GL host's texture is: row 0 is the
    // bottom of the picture.
    std::uint32_t texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The host's time of the frame, seconds.
    double time = 0.0;
    // The instance's parameter values in table order, each in [0, 1].
    std::span<const double> params;
};

// Every call comes with the instance's own context current, on whichever
// thread the host uses at the time.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;

    // False: the instance passes its frames through.
    virtual bool initGL() = 0;
    // Draws the whole of target (the frame's size, RGBA8) from input. False:
    // this frame passes through.
    virtual bool render(const FrameInput& input, const fx::RenderTarget& target) = 0;
    virtual void releaseGL() = 0;
};

// The renderer each instance draws with.
std::unique_ptr<FrameRenderer> makeFrameRenderer();

} // namespace frei0r
