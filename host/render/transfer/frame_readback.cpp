#include "host/render/transfer/frame_readback.h"

#include <GL/glew.h>

namespace host {
namespace {

// Rows start on 64-byte boundaries, where swscale's vector loads want them.
constexpr std::size_t kRowAlignment = 64;

} // namespace

FrameReadback::FrameReadback(int width, int height)
    : width_(width), height_(height),
      stride_((static_cast<std::size_t>(width) * 4 + kRowAlignment - 1) / kRowAlignment *
              kRowAlignment),
      bytes_(stride_ * static_cast<std::size_t>(height) + kRowOverread) {
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

FrameReadback::~FrameReadback() {
    unmap();
    const GLuint buffer = buffer_;
    glDeleteBuffers(1, &buffer);
}

void FrameReadback::unmap() {
    if (mapped_ == nullptr) {
        return;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mapped_ = nullptr;
}

FrameRows FrameReadback::read(const HostFramebuffer& framebuffer) {
    unmap();
    if (framebuffer.width() != width_ || framebuffer.height() != height_) {
        return {};
    }
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    useClientPixelMemory();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.name());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride_ / 4));
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    mapped_ = static_cast<const std::uint8_t*>(glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes_), GL_MAP_READ_BIT));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    if (mapped_ == nullptr) {
        return {};
    }
    // The top row is the buffer's last.
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    return {.top = mapped_ + stride * (height_ - 1),
            .stride = -stride,
            .width = width_,
            .height = height_,
            .overreadable = true};
}

} // namespace host
