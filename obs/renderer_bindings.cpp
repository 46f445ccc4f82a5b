/*
 * Saves a set of OpenGL state in the constructor and puts it back in the destructor, so an
 * object's lifetime brackets the drawing in between. Both ends must run on the same thread with
 * the same context current, since the saved names mean nothing elsewhere. State outside this set
 * is not restored.
 */
#include "obs/renderer_bindings.h"

#include "fx/gl/gl.h"

namespace obsfilter {
namespace {

// For queries with a single result only; the viewport and scissor box write four integers and are
// read straight into their arrays.
std::int32_t integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void setCapability(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

RendererBindings::RendererBindings() {
    program_ = integer(GL_CURRENT_PROGRAM);
    // Read before the loop, which changes the active unit.
    activeTexture_ = integer(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        // Both queries answer for the active unit, hence the glActiveTexture before them. Of the
        // texture targets only GL_TEXTURE_2D is saved, on units 0 to 7.
        textures_[static_cast<std::size_t>(unit)] = integer(GL_TEXTURE_BINDING_2D);
        samplers_[static_cast<std::size_t>(unit)] = integer(GL_SAMPLER_BINDING);
    }
    // Taking the snapshot must itself change nothing, so the unit found at the start is made
    // active again.
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    vertexArray_ = integer(GL_VERTEX_ARRAY_BINDING);
    arrayBuffer_ = integer(GL_ARRAY_BUFFER_BINDING);
    uniformBuffer_ = integer(GL_UNIFORM_BUFFER_BINDING);
    packBuffer_ = integer(GL_PIXEL_PACK_BUFFER_BINDING);
    unpackBuffer_ = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
    packAlignment_ = integer(GL_PACK_ALIGNMENT);
    unpackAlignment_ = integer(GL_UNPACK_ALIGNMENT);
    unpackRowLength_ = integer(GL_UNPACK_ROW_LENGTH);
    drawFramebuffer_ = static_cast<std::uint32_t>(integer(GL_DRAW_FRAMEBUFFER_BINDING));
    readFramebuffer_ = integer(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox_.data());
    scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    // RGB and alpha are kept apart because a renderer may set them separately; a single pair would
    // lose one of them.
    blendFunc_ = {integer(GL_BLEND_SRC_RGB), integer(GL_BLEND_DST_RGB), integer(GL_BLEND_SRC_ALPHA),
                  integer(GL_BLEND_DST_ALPHA)};
    blendEquation_ = {integer(GL_BLEND_EQUATION_RGB), integer(GL_BLEND_EQUATION_ALPHA)};
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    colorMask_ = {mask[0], mask[1], mask[2], mask[3]};
}

RendererBindings::~RendererBindings() {
    glUseProgram(static_cast<GLuint>(program_));
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D,
                      static_cast<GLuint>(textures_[static_cast<std::size_t>(unit)]));
        // Takes the unit's number itself, not GL_TEXTURE0 plus it, and does not depend on the
        // active unit.
        glBindSampler(static_cast<GLuint>(unit),
                      static_cast<GLuint>(samplers_[static_cast<std::size_t>(unit)]));
    }
    // Only now, as the loop leaves the last unit active.
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    // The element buffer binding belongs to the vertex array and returns with it; the array buffer
    // binding does not, so it is restored on its own.
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(uniformBuffer_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
    // The draw and read targets are bound one by one, as GL_FRAMEBUFFER would set both to the same
    // object.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
    // The box and the test are separate state: the box is restored even when the test was off.
    setCapability(GL_SCISSOR_TEST, scissor_);
    setCapability(GL_BLEND, blend_);
    glBlendFuncSeparate(static_cast<GLenum>(blendFunc_[0]), static_cast<GLenum>(blendFunc_[1]),
                        static_cast<GLenum>(blendFunc_[2]), static_cast<GLenum>(blendFunc_[3]));
    glBlendEquationSeparate(static_cast<GLenum>(blendEquation_[0]),
                            static_cast<GLenum>(blendEquation_[1]));
    glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
}

} // namespace obsfilter
