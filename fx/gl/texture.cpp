#include "fx/gl/texture.h"

#include "fx/gl/gl_state.h"
#include "fx/gl/pixel_transfer.h"

namespace fx {

TransferFormat transferFormatFor(std::uint32_t internalFormat) {
    switch (internalFormat) {
    case GL_R8:
        return {GL_RED, GL_UNSIGNED_BYTE};
    case GL_RG8:
        return {GL_RG, GL_UNSIGNED_BYTE};
    case GL_R16F:
        return {GL_RED, GL_HALF_FLOAT};
    case GL_R32F:
        return {GL_RED, GL_FLOAT};
    case GL_RG16F:
        return {GL_RG, GL_HALF_FLOAT};
    case GL_RGBA16F:
        return {GL_RGBA, GL_HALF_FLOAT};
    default:
        return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

bool Texture::create(std::int32_t w, std::int32_t h, std::uint32_t internal, bool linear,
                     bool repeat, const void* pixels, std::uint32_t format, std::uint32_t type) {
    release();
    if (w <= 0) {
        w = 1;
    }
    if (h <= 0) {
        h = 1;
    }
    TransferFormat transfer = transferFormatFor(internal);
    if (format != 0) {
        transfer.format = format;
    }
    if (type != 0) {
        transfer.type = type;
    }
    drainGlErrors();

    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    glBindTexture(GL_TEXTURE_2D, name);
    {
        // Tight rows from client memory, whatever unpack state or buffer the
        // host left: with a host buffer bound, null pixels would be an offset.
        const PixelTransferScope tight(PixelTransferScope::Direction::Unpack, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, transfer.format,
                     transfer.type, pixels);
    }
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glBindTexture(GL_TEXTURE_2D, 0);

    width = w;
    height = h;
    internalFormat = internal;
    return glGetError() == GL_NO_ERROR;
}

void Texture::release() {
    if (id != 0) {
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
    id = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}

} // namespace fx
