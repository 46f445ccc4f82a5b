/*
 * Uploads images into textures, wraps a texture in a framebuffer and reads pixels back into client
 * memory. The constructors and replace() first put pixel transfer into one neutral state, and the
 * reading functions all go through readPixelsInto(), which restores the bindings it changes. Sizes
 * are checked against the vectors before rows are copied, as GL itself cannot see how long a
 * client array is. Everything that calls GL here, destructors included, needs the right context to
 * be current.
 */
#include "host/gl_helpers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {
namespace {

// Widened before multiplying, so the byte count is not computed in int.
std::size_t rowBytes(int width) {
    return static_cast<std::size_t>(width) * 4;
}

} // namespace

// While a pixel buffer is bound, GL takes the pointer given to an upload or read as an offset into
// that buffer, so both bindings must be cleared before client memory is used. Leftover row lengths
// or skips would shift or stretch the rows.
void useClientPixelMemory() {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (const GLenum name :
         {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_UNPACK_IMAGE_HEIGHT,
          GL_UNPACK_SKIP_IMAGES, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
          GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES}) {
        glPixelStorei(name, 0);
    }
}

namespace {

// Returns with the new texture still bound to the active unit; callers unbind it. A null pixels
// pointer allocates storage with undefined contents.
GLuint makeRgba8Texture(int width, int height, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// RGBA rows of a framebuffer rectangle into tightly packed client memory;
// the host's read bindings are restored.
void readPixelsInto(std::uint32_t framebuffer, int x, int y, int width, int height, GLenum type,
                    void* pixels) {
    GLint previousRead = 0;
    GLint previousPack = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Adds no padding for either type used here: an RGBA8 pixel is 4 bytes and a float one 16, so
    // each row already ends on a multiple of 4. This setting is left in place, unlike the two
    // bindings.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, type, pixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previousPack));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

} // namespace

HostTexture::HostTexture(const std::vector<std::uint8_t>& bottomUpPixels,
                         const TextureLayout& layout) {
    const int width = layout.width;
    const int height = layout.height;
    // A hardware size of 0, or one smaller than the image, is raised to the image's size, so the
    // copy below always fits.
    const int hardwareWidth = std::max(layout.hardwareWidth, width);
    const int hardwareHeight = std::max(layout.hardwareHeight, height);
    const Rgba8 padding = layout.padding;
    std::vector<std::uint8_t> full(rowBytes(hardwareWidth) *
                                   static_cast<std::size_t>(hardwareHeight));
    for (std::size_t i = 0; i < full.size(); i += 4) {
        std::memcpy(&full[i], padding.data(), 4);
    }
    const std::size_t sourceRow = rowBytes(width);
    // An array that is too short is not copied at all, which leaves a texture of padding colour
    // only.
    if (bottomUpPixels.size() >= sourceRow * static_cast<std::size_t>(height)) {
        for (int row = 0; row < height; ++row) {
            // Source and target rows differ in length. For an image 3 wide in a texture 4 wide,
            // row 1 is read from byte 12 and written at byte 16, and the last 4 bytes of each
            // target row keep the padding.
            std::memcpy(&full[static_cast<std::size_t>(row) * rowBytes(hardwareWidth)],
                        &bottomUpPixels[static_cast<std::size_t>(row) * sourceRow], sourceRow);
        }
    }
    useClientPixelMemory();
    const GLuint texture = makeRgba8Texture(hardwareWidth, hardwareHeight, full.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Filled by position: image size, hardware size, then the texture name.
    record_ = {static_cast<ffgl::FFUInt32>(width), static_cast<ffgl::FFUInt32>(height),
               static_cast<ffgl::FFUInt32>(hardwareWidth),
               static_cast<ffgl::FFUInt32>(hardwareHeight), texture};
}

// Overwrites just the image's corner, so the padding from the constructor stays. Too few pixels
// leave the old picture in place without any report.
void HostTexture::replace(const std::vector<std::uint8_t>& bottomUpPixels) const {
    const auto width = static_cast<GLsizei>(record_.Width);
    const auto height = static_cast<GLsizei>(record_.Height);
    if (bottomUpPixels.size() < rowBytes(width) * static_cast<std::size_t>(height)) {
        return;
    }
    useClientPixelMemory();
    glBindTexture(GL_TEXTURE_2D, record_.Handle);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    bottomUpPixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

HostTexture::~HostTexture() {
    const GLuint texture = record_.Handle;
    glDeleteTextures(1, &texture);
}

HostFramebuffer::HostFramebuffer(const FramebufferDesc& desc) : desc_(desc) {
    useClientPixelMemory();
    if (desc.format == ColourFormat::Rgba32Float) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Nearest filtering needs no mipmaps and hands back stored values without blending
        // neighbours.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, desc.width, desc.height, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
    } else {
        texture_ = makeRgba8Texture(desc.width, desc.height, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // Failure does not throw; the caller has to ask complete(). Framebuffer 0 is bound afterwards,
    // not the one bound before.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

HostFramebuffer::~HostFramebuffer() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

// Puts the draw binding back, while the clear colour stays changed in the context.
void HostFramebuffer::clear(float red, float green, float blue, float alpha) const {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

std::vector<std::uint8_t> HostFramebuffer::read() const {
    return readFramebufferPixels(framebuffer_, 0, 0, desc_.width, desc_.height);
}

std::vector<float> HostFramebuffer::readFloats() const {
    std::vector<float> pixels(static_cast<std::size_t>(desc_.width) *
                              static_cast<std::size_t>(desc_.height) * 4);
    readPixelsInto(framebuffer_, 0, 0, desc_.width, desc_.height, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<std::uint8_t> readFramebufferPixels(std::uint32_t framebuffer, int x, int y, int width,
                                                int height) {
    std::vector<std::uint8_t> pixels(rowBytes(width) * static_cast<std::size_t>(height));
    readPixelsInto(framebuffer, x, y, width, height, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& pixels, int width, int height) {
    std::vector<std::uint8_t> flipped(pixels.size());
    const std::size_t row = rowBytes(width);
    // Too short for the given size: the pixels are returned in their original order rather than
    // read past the end.
    if (pixels.size() < row * static_cast<std::size_t>(height)) {
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        // With height 3, row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
        std::memcpy(&flipped[static_cast<std::size_t>(height - 1 - y) * row],
                    &pixels[static_cast<std::size_t>(y) * row], row);
    }
    return flipped;
}

} // namespace host
