/*
 * Snapshots GL state that a pass overwrites and writes it back afterwards. One table gives each
 * slot of the capabilities array its meaning, and capture, restore and enabled walk it by the same
 * index. capture has to run before the first setPassRasterState or beginPass, or it would record
 * the pass's values as the host's.
 */
#include "fx/gl/host_app_draw_state.h"

#include "fx/gl/gl.h"

namespace fx {
namespace {

// kCapabilities has to change with this list: 9 switches plus 8 clip distances make 17. With too
// few entries the array would still compile, its last slots holding 0.
constexpr GLenum kKeptCapabilities[HostAppDrawState::kCapabilities] = {
    GL_DEPTH_TEST,         GL_STENCIL_TEST,
    GL_CULL_FACE,          GL_COLOR_LOGIC_OP,
    GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB,
    GL_SAMPLE_MASK,        GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE,    GL_CLIP_DISTANCE0,
    GL_CLIP_DISTANCE0 + 1, GL_CLIP_DISTANCE0 + 2,
    GL_CLIP_DISTANCE0 + 3, GL_CLIP_DISTANCE0 + 4,
    GL_CLIP_DISTANCE0 + 5, GL_CLIP_DISTANCE0 + 6,
    GL_CLIP_DISTANCE0 + 7,
};

void setEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

HostAppDrawState HostAppDrawState::capture(std::uint32_t hostFramebuffer) {
    HostAppDrawState state;
    for (int i = 0; i < kCapabilities; ++i) {
        state.capabilities[static_cast<std::size_t>(i)] =
            glIsEnabled(kKeptCapabilities[i]) == GL_TRUE;
    }
    // Front and back; a core context keeps both the same.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.polygonMode = polygonMode[0];
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < kPassUnits; ++unit) {
        // GL_SAMPLER_BINDING answers for the active unit, so the loop has to switch units; the
        // host's active unit goes back afterwards.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_SAMPLER_BINDING, &state.samplers[static_cast<std::size_t>(unit)]);
    }
    glActiveTexture(static_cast<GLenum>(active));
    // Draw buffers belong to the framebuffer object; the default framebuffer's
    // are the host's window and are never changed.
    if (hostFramebuffer != 0 && glIsFramebuffer(hostFramebuffer) == GL_TRUE) {
        // A non-zero framebuffer tells restore that drawBuffers was filled; otherwise it stays 0
        // and restore skips that part.
        state.framebuffer = hostFramebuffer;
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFramebuffer);
        for (int i = 0; i < kDrawBuffers; ++i) {
            glGetIntegerv(GL_DRAW_BUFFER0 + static_cast<GLenum>(i),
                          &state.drawBuffers[static_cast<std::size_t>(i)]);
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
    return state;
}

void HostAppDrawState::restore() const {
    for (int i = 0; i < kCapabilities; ++i) {
        setEnabled(kKeptCapabilities[i], capabilities[static_cast<std::size_t>(i)]);
    }
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));
    for (int unit = 0; unit < kPassUnits; ++unit) {
        glBindSampler(static_cast<GLuint>(unit),
                      static_cast<GLuint>(samplers[static_cast<std::size_t>(unit)]));
    }
    if (framebuffer != 0) {
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        // Trailing GL_NONE entries are what a shorter list leaves anyway.
        int count = kDrawBuffers;
        // Attachment 0, GL_NONE, attachment 2 and five more GL_NONE give a count of 3, keeping the
        // gap. Eight GL_NONE stop at 1, which still turns colour output off.
        while (count > 1 && drawBuffers[static_cast<std::size_t>(count - 1)] == GL_NONE) {
            --count;
        }
        std::array<GLenum, kDrawBuffers> buffers{};
        for (int i = 0; i < count; ++i) {
            buffers[static_cast<std::size_t>(i)] =
                static_cast<GLenum>(drawBuffers[static_cast<std::size_t>(i)]);
        }
        glDrawBuffers(count, buffers.data());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
}

// Answers from the snapshot, not the live context. A capability outside the table, such as
// GL_BLEND, gives false whatever its state was.
bool HostAppDrawState::enabled(std::uint32_t capability) const {
    for (int i = 0; i < kCapabilities; ++i) {
        if (kKeptCapabilities[i] == capability) {
            return capabilities[static_cast<std::size_t>(i)];
        }
    }
    return false;
}

} // namespace fx
