// What the plugin drew, read back through a pixel-buffer object and left
// where the driver put it: the buffer stays mapped and its rows, bottom-up
// at a padded stride, are handed on as a top-down view (a negative stride),
// so no row is copied or turned over before a writer converts it.
//
// With more than one buffer the reads take them in turn and a frame's rows
// stay valid until as many more reads: a writer on another thread converts
// one while GL reads the next into another.
#pragma once

#include "host/gl_helpers.h"
#include "host/render/output/frame_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class FrameReadback {
public:
    // The context must be current, here and in every call. buffers is at
    // least 1.
    FrameReadback(int width, int height, int buffers = 1);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    // The framebuffer's pixels, valid until `buffers` more reads or the end
    // of this object; overreadable. Empty (a null top) when the driver cannot
    // map the buffer. The host's read framebuffer is restored, and the
    // neutral pixel-transfer state left.
    FrameRows read(const HostFramebuffer& framebuffer);

private:
    struct PackBuffer {
        std::uint32_t name = 0;
        const std::uint8_t* mapped = nullptr;
    };
    void unmap(PackBuffer& buffer);

    int width_;
    int height_;
    std::size_t stride_; // bytes from one row to the next in a buffer
    std::size_t bytes_;
    std::vector<PackBuffer> buffers_;
    std::size_t next_ = 0; // the buffer the next read goes into
};

} // namespace host
