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
    case GL_RGBA32F:
        return {GL_RGBA, GL_FLOAT};
    default:
        return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// Resolving twice changes nothing, which lets ensure, RenderTarget::create and Texture::create
// each apply it.
TextureDesc resolved(TextureDesc desc) {
    desc.width = desc.width > 0 ? desc.width : 1;
    desc.height = desc.height > 0 ? desc.height : 1;
    desc.internalFormat = desc.internalFormat != 0 ? desc.internalFormat : GL_RGBA8;
    return desc;
}

bool Texture::create(const TextureDesc& requested) {
    release();
    const TextureDesc desc = resolved(requested);
    const std::int32_t w = desc.width;
    const std::int32_t h = desc.height;
    const std::uint32_t internal = desc.internalFormat;
    TransferFormat transfer = transferFormatFor(internal);
    if (desc.format != 0) {
        transfer.format = desc.format;
    }
    if (desc.type != 0) {
        transfer.type = desc.type;
    }
    drainGlErrors();
    // A size beyond the driver's limit is refused before GL sees it: it
    // would only be GL_INVALID_VALUE, and Mesa's llvmpipe overruns its own
    // stack on a float texture of a hundred million rows.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (w > largest || h > largest) {
        return false;
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    // On unit 0, which the plugin's passes use and leave empty anyway: a
    // host's texture on whatever unit it left active stays bound.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    {
        // Tight rows from client memory, whatever unpack state or buffer the
        // host left: with a host buffer bound, null pixels would be an offset.
        const PixelTransferScope tight(PixelTransferScope::Direction::Unpack, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, transfer.format,
                     transfer.type, desc.pixels);
    }
    const GLint filter = desc.nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = desc.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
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
    // Zeroed so that a second release deletes nothing.
    id = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}

} // namespace fx
