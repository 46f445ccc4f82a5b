// The input picture into the plugin's texture through a pixel-buffer
// object: premultiplied and turned bottom-up by vector code straight into
// the buffer's memory, then copied into the texture by the driver, with no
// array of the tool's own between.
#pragma once

#include "host/gl_helpers.h"
#include "host/image.h"

#include <cstddef>
#include <cstdint>

namespace host {

class FrameUpload {
public:
    // The context must be current, here and in every call.
    FrameUpload(int width, int height);
    ~FrameUpload();
    FrameUpload(const FrameUpload&) = delete;
    FrameUpload& operator=(const FrameUpload&) = delete;

    // straight: rows top-down, straight alpha, the texture's image size.
    // Leaves the neutral pixel-transfer state and no texture bound.
    void upload(const Image& straight, const HostTexture& texture) const;

private:
    int width_;
    int height_;
    std::size_t bytes_;
    std::uint32_t buffer_ = 0;
};

} // namespace host
