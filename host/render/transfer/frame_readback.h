// What the plugin drew, read back through a pixel-buffer object and left
// where the driver put it: the buffer stays mapped and its rows, bottom-up
// at a padded stride, are handed on as a top-down view (a negative stride),
// so no row is copied or turned over before a writer converts it.
#pragma once

#include "host/gl_helpers.h"
#include "host/render/output/frame_rows.h"

#include <cstddef>
#include <cstdint>

namespace host {

class FrameReadback {
public:
    // The context must be current, here and in every call.
    FrameReadback(int width, int height);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    // The framebuffer's pixels, valid until the next read or the end of
    // this object; overreadable. Empty (a null top) when the driver cannot
    // map the buffer. The host's read framebuffer is restored, and the
    // neutral pixel-transfer state left.
    FrameRows read(const HostFramebuffer& framebuffer);

private:
    void unmap();

    int width_;
    int height_;
    std::size_t stride_; // bytes from one row to the next in the buffer
    std::size_t bytes_;
    std::uint32_t buffer_ = 0;
    const std::uint8_t* mapped_ = nullptr;
};

} // namespace host
