// Supports: tests/frei0r/same_frames_test.cpp, through row_turning_gpu_frame.cpp.
// frei0r/gpu_frame.h of the reference layer: the frame's trip as it was.
#pragma once

#include "frei0r/frame_size.h"
#include "fx/gl/render_target.h"
#include "fx/gl/texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace frei0r {

// One instance's frame on the GPU: the host's frame as a texture, the target
// the renderer draws into, and the way back. frei0r frames list the top row
// first, GL textures the bottom row, so rows are turned over both ways: the
// renderer sees the picture upright, as in a GL host.
class GpuFrame {
public:
    // With the instance's context current.
    bool create(FrameSize size, std::string& reason);
    void release();

    bool upload(const std::uint32_t* frame, std::string& reason);
    bool readBack(std::uint32_t* frame, std::string& reason);

    std::uint32_t inputTexture() const { return input_.id; }
    const fx::RenderTarget& target() const { return target_; }

private:
    FrameSize size_;
    fx::Texture input_;
    fx::RenderTarget target_;
    // Rows in GL's order on their way.
    std::vector<std::uint32_t> rows_;
};

// The largest edge, in pixels, of a frame the current context can upload,
// draw into and read back: the least of its texture, render buffer and
// viewport limits.
std::int32_t largestFrameEdge();

// Copies a frame's rows in the opposite order.
void copyRowsTurnedOver(const std::uint32_t* from, std::uint32_t* to, FrameSize size);

} // namespace frei0r
