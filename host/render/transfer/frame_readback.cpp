/*
 * Reads framebuffers into a ring of pixel-pack buffers and hands out the mapped memory itself.
 * Each read() takes the next buffer, unmaps the rows it still held, fills it and maps it again.
 * Size and stride are fixed at construction, and a framebuffer of another size yields empty rows.
 */
#include "host/render/transfer/frame_readback.h"

#include <GL/glew.h>

#include <algorithm>

namespace host {
namespace {

// Rows start on 64-byte boundaries, where swscale's vector loads want them.
constexpr std::size_t kRowAlignment = 64;

} // namespace

// bytes_ is computed from stride_, so stride_ must stay declared before it. A width of 100 gives a
// stride of 448. At least one buffer is made, as read() takes next_ modulo their number.
FrameReadback::FrameReadback(int width, int height, int buffers)
    : width_(width), height_(height),
      stride_((static_cast<std::size_t>(width) * 4 + kRowAlignment - 1) / kRowAlignment *
              kRowAlignment),
      bytes_(stride_ * static_cast<std::size_t>(height) + kRowOverread),
      buffers_(static_cast<std::size_t>(std::max(1, buffers))) {
    for (PackBuffer& buffer : buffers_) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        buffer.name = name;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

FrameReadback::~FrameReadback() {
    for (PackBuffer& buffer : buffers_) {
        unmap(buffer);
        const GLuint name = buffer.name;
        glDeleteBuffers(1, &name);
    }
}

void FrameReadback::unmap(PackBuffer& buffer) {
    // Buffers not yet read into, or whose mapping failed, have nothing to unmap.
    if (buffer.mapped == nullptr) {
        return;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.name);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    buffer.mapped = nullptr;
}

FrameRows FrameReadback::read(const HostFramebuffer& framebuffer) {
    PackBuffer& buffer = buffers_[next_];
    next_ = (next_ + 1) % buffers_.size();
    // GL refuses to read pixels into a mapped buffer, so this comes first. It also precedes the
    // size check: a mismatched read still uses up a turn and ends that buffer's old rows.
    unmap(buffer);
    if (framebuffer.width() != width_ || framebuffer.height() != height_) {
        return {};
    }
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    useClientPixelMemory();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.name());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.name);
    // Counted in pixels, not bytes: a stride of 448 is 112 pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride_ / 4));
    // With a pack buffer bound, the null pointer means offset 0 in it.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    buffer.mapped = static_cast<const std::uint8_t*>(glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes_), GL_MAP_READ_BIT));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    if (buffer.mapped == nullptr) {
        return {};
    }
    // The top row is the buffer's last.
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    // With 3 rows at a stride of 448, top is at byte 896 and the next rows at 448 and 0.
    return {.top = buffer.mapped + stride * (height_ - 1),
            .stride = -stride,
            .width = width_,
            .height = height_,
            .overreadable = true};
}

} // namespace host
