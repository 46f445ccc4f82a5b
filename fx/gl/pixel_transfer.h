#pragma once

#include <cstdint>

namespace fx {

// Hosts upload their own video with row lengths, skips and pixel buffers set
// and leave them so. A transfer of ours runs inside one of these scopes: it
// sets tight rows (no row length, no skips, alignment 1, bytes in order) and binds `buffer`
// (0 = client memory) to the pixel buffer target of its direction, and puts
// the host's values back when it ends.
class PixelTransferScope {
public:
    enum class Direction { Unpack, Pack };

    PixelTransferScope(Direction direction, std::uint32_t buffer);
    ~PixelTransferScope();

    PixelTransferScope(const PixelTransferScope&) = delete;
    PixelTransferScope& operator=(const PixelTransferScope&) = delete;

    // Row length, skip pixels, skip rows, image height, skip images,
    // alignment, byte swapping, bit order.
    static constexpr int kValues = 8;

private:
    Direction direction_;
    std::int32_t saved_[kValues] = {};
    std::int32_t savedBuffer_ = 0;
};

} // namespace fx
