/*
 * Reads the current context's bindings, blending and colour mask into a plain value, builds the
 * value a host expects, and prints either as text. A caller captures after a plugin call, compares
 * with hostDefaults, and uses describe to show a difference. Texture and sampler bindings belong
 * to a unit, so reading them means switching the active unit, which is put back afterwards.
 * Capturing therefore leaves the GL state as it was, but needs a current context.
 */
#include "host/gl_state_snapshot.h"

#include <GL/glew.h>

#include <sstream>

namespace host {

// GL_SAMPLER_BINDING answers for the active unit only, hence the switching. A count of zero or
// less gives an empty list.
std::vector<std::int32_t> samplerBindings(int units) {
    std::vector<std::int32_t> samplers;
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        samplers.push_back(sampler);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return samplers;
}
namespace {

std::int32_t integer(GLenum name) {
    // If GL rejects the query it writes nothing, so the starting value makes the answer 0 instead
    // of garbage.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Meant for blend equations and factors only: GL_ZERO and GL_ONE are the plain numbers 0 and 1, so
// other kinds of state would be misnamed. Returns null for a value not listed, which printEnum
// handles.
const char* enumName(std::int32_t value) {
    switch (value) {
    case GL_FUNC_ADD:
        return "GL_FUNC_ADD";
    case GL_FUNC_SUBTRACT:
        return "GL_FUNC_SUBTRACT";
    case GL_FUNC_REVERSE_SUBTRACT:
        return "GL_FUNC_REVERSE_SUBTRACT";
    case GL_MIN:
        return "GL_MIN";
    case GL_MAX:
        return "GL_MAX";
    case GL_ZERO:
        return "GL_ZERO";
    case GL_ONE:
        return "GL_ONE";
    case GL_SRC_ALPHA:
        return "GL_SRC_ALPHA";
    case GL_ONE_MINUS_SRC_ALPHA:
        return "GL_ONE_MINUS_SRC_ALPHA";
    case GL_DST_ALPHA:
        return "GL_DST_ALPHA";
    case GL_ONE_MINUS_DST_ALPHA:
        return "GL_ONE_MINUS_DST_ALPHA";
    default:
        return nullptr;
    }
}

void printEnum(std::ostream& out, const char* field, std::int32_t value) {
    out << field << '=';
    if (const char* name = enumName(value)) {
        out << name;
    } else {
        // A factor without a name here, such as GL_SRC_COLOR, prints as 0x300. The hex mode sticks
        // to the stream, so without the switch back later numbers would print in hexadecimal.
        out << "0x" << std::hex << value << std::dec;
    }
    out << '\n';
}

} // namespace

GlStateSnapshot GlStateSnapshot::capture() {
    GlStateSnapshot state;
    state.program = integer(GL_CURRENT_PROGRAM);
    const std::int32_t activeUnit = integer(GL_ACTIVE_TEXTURE);
    // Stored as a plain index, so GL_TEXTURE2 becomes 2. The original enum is kept in activeUnit
    // for restoring.
    state.activeTextureUnit = activeUnit - GL_TEXTURE0;
    // Only units below kTextureUnits are looked at; a texture left bound on unit 8 or above does
    // not show in the snapshot.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        state.textures2D[static_cast<std::size_t>(unit)] = integer(GL_TEXTURE_BINDING_2D);
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    state.arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
    state.pixelPackBuffer = integer(GL_PIXEL_PACK_BUFFER_BINDING);
    state.pixelUnpackBuffer = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
    state.uniformBuffer = integer(GL_UNIFORM_BUFFER_BINDING);
    state.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
    state.blendEnabled = glIsEnabled(GL_BLEND) == GL_TRUE;
    state.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
    state.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
    state.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
    state.blendDstRgb = integer(GL_BLEND_DST_RGB);
    state.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
    state.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);
    // The mask query writes four values, so it cannot go through integer(), which has room for
    // one.
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (std::size_t i = 0; i < 4; ++i) {
        state.colorMask[i] = mask[i] == GL_TRUE;
    }
    state.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    state.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
    return state;
}

// Makes no GL calls. Fields not set here keep their zero initialisers, which already mean no
// program, unit 0, nothing bound and blending off. A new field whose neutral value is not zero
// must be set here too, or every comparison with a captured state would fail.
GlStateSnapshot GlStateSnapshot::hostDefaults(std::uint32_t hostFramebuffer) {
    GlStateSnapshot state;
    state.blendEquationRgb = GL_FUNC_ADD;
    state.blendEquationAlpha = GL_FUNC_ADD;
    state.blendSrcRgb = GL_ONE;
    state.blendDstRgb = GL_ZERO;
    state.blendSrcAlpha = GL_ONE;
    state.blendDstAlpha = GL_ZERO;
    state.colorMask = {true, true, true, true};
    state.drawFramebuffer = static_cast<std::int32_t>(hostFramebuffer);
    state.readFramebuffer = static_cast<std::int32_t>(hostFramebuffer);
    return state;
}

// The comparison operator covers every field by default, but this list is kept by hand: a field
// added to the struct and not printed here could make two unequal snapshots look the same.
std::string GlStateSnapshot::describe() const {
    std::ostringstream out;
    out << "program=" << program << '\n';
    out << "activeTextureUnit=" << activeTextureUnit << '\n';
    out << "textures2D=";
    for (std::size_t unit = 0; unit < textures2D.size(); ++unit) {
        out << (unit == 0 ? "" : ",") << textures2D[unit];
    }
    out << '\n';
    out << "arrayBuffer=" << arrayBuffer << '\n';
    out << "pixelPackBuffer=" << pixelPackBuffer << '\n';
    out << "pixelUnpackBuffer=" << pixelUnpackBuffer << '\n';
    out << "uniformBuffer=" << uniformBuffer << '\n';
    out << "vertexArray=" << vertexArray << '\n';
    out << "blendEnabled=" << blendEnabled << '\n';
    printEnum(out, "blendEquationRgb", blendEquationRgb);
    printEnum(out, "blendEquationAlpha", blendEquationAlpha);
    printEnum(out, "blendSrcRgb", blendSrcRgb);
    printEnum(out, "blendDstRgb", blendDstRgb);
    printEnum(out, "blendSrcAlpha", blendSrcAlpha);
    printEnum(out, "blendDstAlpha", blendDstAlpha);
    // Red, green, blue and alpha as digits without separators: 1110 means that only alpha is
    // write-protected.
    out << "colorMask=" << colorMask[0] << colorMask[1] << colorMask[2] << colorMask[3] << '\n';
    out << "drawFramebuffer=" << drawFramebuffer << '\n';
    out << "readFramebuffer=" << readFramebuffer << '\n';
    return out.str();
}

} // namespace host
