#include "fx/gl/pass_state.h"

#include "fx/gl/gl.h"

namespace fx {

void setPassRasterState() {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_RASTERIZER_DISCARD);
    // Colours are written as computed, also into an sRGB attachment.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // Every sample of a multisampled host framebuffer is written.
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_COVERAGE);
    glDisable(GL_SAMPLE_MASK);
    // The vertex shader writes no clip distance, so an enabled one is undefined.
    for (int plane = 0; plane < kClipDistances; ++plane) {
        glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(plane));
    }
}

void beginPass(const PassBinding& pass) {
    setPassRasterState();
    glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    // The shaders write location 0; a host framebuffer may have been left
    // drawing to no buffer or another one (HostAppDrawState gives that back).
    if (pass.framebuffer != 0) {
        const GLenum first = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &first);
    }
    glViewport(pass.x, pass.y, pass.width, pass.height);
    glUseProgram(pass.program);
    for (int unit = kPassUnits - 1; unit >= 0; --unit) {
        const std::uint32_t texture = pass.textures[static_cast<std::size_t>(unit)];
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(static_cast<GLuint>(unit), texture != 0 ? pass.sampler : 0);
    }
}

void endPass() {
    for (int unit = kPassUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glUseProgram(0);
}

} // namespace fx
