/*
 * Records six capability switches, the polygon mode and the samplers on the pass units, and writes
 * them back once the plugin has drawn. capture has to come before the first pass changes this
 * state and restore after the last, on the same context. Multisample coverage, clip distances and
 * draw buffers are not part of this snapshot.
 */
#include "fx/gl/host_draw_state.h"

#include "fx/gl/gl.h"

namespace fx {
namespace {

void setEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

HostDrawState HostDrawState::capture() {
    HostDrawState state;
    state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    state.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    state.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    state.colorLogicOp = glIsEnabled(GL_COLOR_LOGIC_OP) == GL_TRUE;
    state.rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD) == GL_TRUE;
    state.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    // Front and back; a core context keeps both the same.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.polygonMode = polygonMode[0];
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < kPassUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_SAMPLER_BINDING, &state.samplers[static_cast<std::size_t>(unit)]);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return state;
}

// Needs a state that capture filled: the default polygonMode of 0 is not a mode glPolygonMode
// accepts.
void HostDrawState::restore() const {
    setEnabled(GL_DEPTH_TEST, depthTest);
    setEnabled(GL_STENCIL_TEST, stencilTest);
    setEnabled(GL_CULL_FACE, cullFace);
    setEnabled(GL_COLOR_LOGIC_OP, colorLogicOp);
    setEnabled(GL_RASTERIZER_DISCARD, rasterizerDiscard);
    setEnabled(GL_FRAMEBUFFER_SRGB, framebufferSrgb);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
    for (int unit = 0; unit < kPassUnits; ++unit) {
        // Takes the plain unit index, not GL_TEXTURE0 plus it, and leaves the active unit alone.
        glBindSampler(static_cast<GLuint>(unit),
                      static_cast<GLuint>(samplers[static_cast<std::size_t>(unit)]));
    }
}

} // namespace fx
