#pragma once

#include "frei0r/frame_renderer.h"
#include "frei0r/frame_size.h"
#include "frei0r/gpu_frame.h"
#include "frei0r/offscreen_context.h"
#include "frei0r/parameters.h"

#include <cstdint>
#include <memory>
#include <string>

namespace frei0r {

// One f0r_construct: a frame size, its parameter values and, where the
// machine gives one, a GL context of its own to draw in. Without one every
// frame passes through unchanged.
class Instance {
public:
    // Null, said on stderr, for a frame without pixels. A frame larger than
    // the GL draws gets an instance that passes its frames through, said
    // once by that instance.
    static std::unique_ptr<Instance> create(unsigned int width, unsigned int height);
    ~Instance();

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Null frames are ignored. in and out may be the same frame.
    void update(double time, const std::uint32_t* in, std::uint32_t* out);

    ParameterValues& parameters() { return parameters_; }
    // Whether frames are drawn, not passed through.
    bool drawing() const { return context_ != nullptr; }

private:
    explicit Instance(FrameSize size);

    // Context, entry points, frame and renderer; on failure none of them.
    void startDrawing();
    // The frame and the renderer, with the context current.
    bool setUpGl(std::string& reason);
    bool draw(double time, const std::uint32_t* in, std::uint32_t* out, std::string& reason);
    void passThrough(const std::uint32_t* in, std::uint32_t* out) const;

    FrameSize size_;
    ParameterValues parameters_;
    std::unique_ptr<OffscreenContext> context_;
    GpuFrame frame_;
    std::unique_ptr<FrameRenderer> renderer_;
};

} // namespace frei0r
