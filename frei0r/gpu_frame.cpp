/*
 * Carries a frame to the GPU and back and reconciles the row orders: the host's frames start with
 * the top row, GL's with the bottom one. create makes an input texture, a render target and a CPU
 * buffer of one size. upload turns the rows over through that buffer into the texture; readBack
 * fetches what was drawn into the target, turned over again by the driver or by a second copy. The
 * GL work needs the instance's context current.
 */
#include "frei0r/gpu_frame.h"

#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/pixel_transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace frei0r {
namespace {

std::string glFailure(const char* step, std::uint32_t error) {
    return std::string(step) + " failed (GL error " + std::to_string(error) + ")";
}

// A core profile no longer has the single extension string, so the names are asked for one by one
// and compared whole.
bool hasExtension(std::string_view name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && name == extension) {
            return true;
        }
    }
    return false;
}

} // namespace

std::int32_t largestFrameEdge() {
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A frame has to fit as texture, as attachment and as viewport, so the smallest limit decides:
    // 16384, 16384 and 8192 x 16384 give 8192.
    return std::min({texture, renderbuffer, viewport[0], viewport[1]});
}

void copyRowsTurnedOver(const std::uint32_t* from, std::uint32_t* to, FrameSize size) {
    const std::size_t row = size.width;
    // With three rows, row 0 goes to row 2, row 1 stays in the middle and row 2 goes to row 0.
    // memcpy requires that the two buffers do not overlap.
    for (std::size_t y = 0; y < size.height; ++y) {
        std::memcpy(to + (size.height - 1 - y) * row, from + y * row, row * sizeof *from);
    }
}

bool GpuFrame::create(FrameSize size, std::string& reason) {
    size_ = size;
    rows_.assign(size.pixels(), 0);
    // Mesa offers it with every driver: the read-back's copy, which is made
    // anyway, writes the rows in the host's order, and no copy follows.
    readsRowsTopFirst_ = hasExtension("GL_MESA_pack_invert");
    const fx::TextureDesc desc{.width = static_cast<std::int32_t>(size.width),
                               .height = static_cast<std::int32_t>(size.height),
                               .internalFormat = GL_RGBA8,
                               .nearest = true};
    // On failure the parts already made stay until release is called.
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
    rows_.shrink_to_fit();
}

bool GpuFrame::upload(const std::uint32_t* frame, std::string& reason) {
    // GL has no way to take rows top first: they are turned over here. On a
    // CPU rasteriser (llvmpipe) this copy is cheaper than any pass that
    // turns them on the GPU: a blit costs it several times as much.
    copyRowsTurnedOver(frame, rows_.data(), size_);
    // Errors left by earlier calls would otherwise be reported as this upload's.
    fx::drainGlErrors();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input_.id);
    {
        const fx::PixelTransferScope tight(fx::PixelTransferScope::Direction::Unpack, 0);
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
    // glReadPixels takes its pixels from the read framebuffer, so the target has to be bound there
    // whatever the renderer left bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    {
        const fx::PixelTransferScope tight(fx::PixelTransferScope::Direction::Pack, 0);
        if (readsRowsTopFirst_) {
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        }
        // With the extension the pixels land in the host's frame directly; otherwise they go to
        // rows_, bottom row first, and reach the frame only once the error check has passed.
        glReadPixels(0, 0, target_.texture.width, target_.texture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     readsRowsTopFirst_ ? frame : rows_.data());
        // Pixel store settings belong to the context, so a flag left on would flip later reads
        // too.
        if (readsRowsTopFirst_) {
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const std::uint32_t error = glGetError();
    if (error != GL_NO_ERROR) {
        reason = glFailure("read-back", error);
        return false;
    }
    if (!readsRowsTopFirst_) {
        copyRowsTurnedOver(rows_.data(), frame, size_);
    }
    return true;
}

} // namespace frei0r
