/*
 * Sends images to a texture through one pixel-unpack buffer that lives as long as the object.
 * upload() maps it, has the premultiplied, bottom-up rows written straight into it, unmaps it and
 * lets GL fill the texture from there. On a size mismatch or a failed map the texture keeps its
 * old picture, and the caller is not told.
 */
#include "host/render/transfer/frame_upload.h"

#include "host/render/transfer/premultiplied_rows.h"

#include <GL/glew.h>

namespace host {

FrameUpload::FrameUpload(int width, int height)
    : width_(width), height_(height),
      bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

FrameUpload::~FrameUpload() {
    const GLuint buffer = buffer_;
    glDeleteBuffers(1, &buffer);
}

void FrameUpload::upload(const Image& straight, const HostTexture& texture) const {
    // The buffer holds exactly width_ * height_ * 4 bytes, so a larger image would be written past
    // its end.
    if (straight.width != width_ || straight.height != height_) {
        return;
    }
    useClientPixelMemory();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
    // Without invalidation the driver keeps the buffer's memory, which the
    // next frame then writes warm.
    void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes_),
                                    GL_MAP_WRITE_BIT);
    if (mapped != nullptr) {
        writePremultipliedBottomUp(straight, static_cast<std::uint8_t*>(mapped));
        // GL_FALSE means the contents were lost while mapped, so they are not drawn from.
        if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE) {
            glBindTexture(GL_TEXTURE_2D, texture.name());
            // The null pointer is offset 0 in the bound buffer.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    // Left bound, it would turn the client pointers of later texture uploads into offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

} // namespace host
