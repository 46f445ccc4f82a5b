#include "fx/gl/render_target.h"

#include "fx/fault_injection.h"
#include "fx/gl/pass_state.h"
#include "fx/log.h"

namespace fx {

bool RenderTarget::ensure(std::int32_t w, std::int32_t h, std::uint32_t internal, bool linear,
                          bool repeat) {
    if (w <= 0) {
        w = 1;
    }
    if (h <= 0) {
        h = 1;
    }
    if (fbo != 0 && texture.id != 0 && texture.width == w && texture.height == h &&
        texture.internalFormat == internal) {
        return true;
    }
    return create(w, h, internal, linear, repeat);
}

bool RenderTarget::create(std::int32_t w, std::int32_t h, std::uint32_t internal, bool linear,
                          bool repeat) {
    release();
    if (faults::take(faults::renderTargets) ||
        !texture.create(w, h, internal, linear, repeat, nullptr, 0, 0)) {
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
    Log("fbo incomplete 0x%x (%dx%d fmt 0x%x)", status, w, h, internal);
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
