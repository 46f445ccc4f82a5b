#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace frei0r {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::size_t pixels() const { return std::size_t{width} * height; }
    std::size_t bytes() const { return pixels() * 4; }
};

// Why no instance is made for this size (a frame without pixels); empty for
// every other size.
std::string emptyFrameProblem(FrameSize size);

// Why frames of this size are not drawn by a GL whose textures, render
// targets and viewports reach `largestEdge` pixels a side; empty when they are.
std::string oversizeProblem(FrameSize size, std::int32_t largestEdge);

} // namespace frei0r
