// Supports: tests/frei0r/same_frames_test.cpp (the module it is compared with).
// The frame's trip to the GPU and back as quillo_mosaic.so made it before the
// read-back turned the rows over itself: rows turned over on the CPU into a
// buffer of GL's order, both ways.
#include "frei0r/gpu_frame.h"

#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/pixel_transfer.h"

#include <algorithm>
#include <cstring>

namespace frei0r {
namespace {

// create() sizes the CPU buffer and both GL objects, and the two transfers then work on what it
// made. upload() turns the host's rows over into rows_ and sends that to the input texture;
// readBack() fills rows_ from the render target and turns it over into the host's frame. Because
// they share rows_, each transfer overwrites what the last one left there. Both drain GL errors
// first, so that an older error is not reported as their own.
std::string glFailure(const char* step, std::uint32_t error) {
    return std::string(step) + " failed (GL error " + std::to_string(error) + ")";
}

} // namespace

std::int32_t largestFrameEdge() {
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smallest limit wins: 16384, 8192 and a viewport of 32768 x 16384 give 8192. A query that
    // fails leaves its zero, which makes the result 0.
    return std::min({texture, renderbuffer, viewport[0], viewport[1]});
}

void copyRowsTurnedOver(const std::uint32_t* from, std::uint32_t* to, FrameSize size) {
    const std::size_t row = size.width;
    for (std::size_t y = 0; y < size.height; ++y) {
        // With four rows, row 0 lands in row 3 and row 1 in row 2. The two buffers must not
        // overlap, as memcpy requires.
        std::memcpy(to + (size.height - 1 - y) * row, from + y * row, row * sizeof *from);
    }
}

bool GpuFrame::create(FrameSize size, std::string& reason) {
    size_ = size;
    // One 32-bit element per pixel. The transfers never resize this, so the host's frames must
    // hold exactly this size.
    rows_.assign(size.pixels(), 0);
    const fx::TextureDesc desc{.width = static_cast<std::int32_t>(size.width),
                               .height = static_cast<std::int32_t>(size.height),
                               .internalFormat = GL_RGBA8,
                               .nearest = true};
    if (!input_.create(desc)) {
        reason = "cannot make the input texture";
        return false;
    }
    if (!target_.create(desc)) {
        reason = "cannot make the render target";
        return false;
    }
    return true;
}

void GpuFrame::release() {
    input_.release();
    target_.release();
    rows_.clear();
    // clear() alone would keep the capacity.
    rows_.shrink_to_fit();
}

bool GpuFrame::upload(const std::uint32_t* frame, std::string& reason) {
    copyRowsTurnedOver(frame, rows_.data(), size_);
    fx::drainGlErrors();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input_.id);
    {
        const fx::PixelTransferScope tight(fx::PixelTransferScope::Direction::Unpack, 0);
        // Replaces the contents of the storage create() made. GL has read rows_ when this returns,
        // so the buffer can be reused at once.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, input_.width, input_.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, rows_.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::uint32_t error = glGetError();
    if (error != GL_NO_ERROR) {
        reason = glFailure("upload", error);
        return false;
    }
    return true;
}

bool GpuFrame::readBack(std::uint32_t* frame, std::string& reason) {
    fx::drainGlErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
    // The read buffer belongs to the bound framebuffer, so this has to follow the bind.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    {
        const fx::PixelTransferScope tight(fx::PixelTransferScope::Direction::Pack, 0);
        // Returns only once earlier drawing is finished and the pixels are in rows_.
        glReadPixels(0, 0, target_.texture.width, target_.texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     rows_.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const std::uint32_t error = glGetError();
    if (error != GL_NO_ERROR) {
        reason = glFailure("read-back", error);
        // Leaves before the copy, so the host's frame stays untouched on failure.
        return false;
    }
    copyRowsTurnedOver(rows_.data(), frame, size_);
    return true;
}

} // namespace frei0r
