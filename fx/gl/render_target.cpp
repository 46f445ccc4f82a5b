/*
 * Keeps a texture and the framebuffer around it as one unit that is made, replaced and freed
 * together. ensure is the cheap call for each frame and hands over to create when something
 * differs. create puts the draw framebuffer binding back, but leaves the raster state of
 * setPassRasterState and a zero clear colour behind.
 */
#include "fx/gl/render_target.h"

#include "fx/fault_injection.h"
#include "fx/gl/pass_state.h"
#include "fx/log.h"

namespace fx {

bool RenderTarget::ensure(const TextureDesc& desc) {
    // The texture records resolved values, so a width of 0 has to become 1 before comparing, or
    // the target would be rebuilt on each call.
    const TextureDesc wanted = resolved(desc);
    if (fbo != 0 && texture.id != 0 && texture.width == wanted.width &&
        texture.height == wanted.height && texture.internalFormat == wanted.internalFormat) {
        return true;
    }
    return create(wanted);
}

bool RenderTarget::create(const TextureDesc& desc) {
    release();
    TextureDesc storage = resolved(desc);
    storage.pixels = nullptr;
    // On failure fbo stays 0, so the next ensure tries again.
    if (faults::take(faults::renderTargets) || !texture.create(storage)) {
        return false;
    }
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    fbo = name;

    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // A host's scissor box or colour mask would leave part of it uncleared.
        setPassRasterState();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
        return true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
    Log("fbo incomplete 0x%x (%dx%d fmt 0x%x)", status, storage.width, storage.height,
        storage.internalFormat);
    release();
    return false;
}

void RenderTarget::bind(std::uint32_t fallbackFbo) const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo != 0 ? fbo : fallbackFbo);
}

void RenderTarget::release() {
    if (fbo != 0) {
        GLuint name = fbo;
        glDeleteFramebuffers(1, &name);
    }
    fbo = 0;
    texture.release();
}

} // namespace fx
