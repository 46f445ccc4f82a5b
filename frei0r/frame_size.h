#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace frei0r {

// frei0r frames are multiples of 8 in both directions; the edge limit keeps a
// frame's byte count and a GL texture's size in reach of every driver.
inline constexpr std::uint32_t kFrameSizeStep = 8;
inline constexpr std::uint32_t kMaxFrameEdge = 16384;

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::size_t pixels() const { return std::size_t{width} * height; }
    std::size_t bytes() const { return pixels() * 4; }
};

// Why the module refuses frames of this size; empty when it takes them.
std::string frameSizeProblem(unsigned int width, unsigned int height);

} // namespace frei0r
