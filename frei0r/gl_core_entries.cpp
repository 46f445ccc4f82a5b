/*
 * Defines OpenGL 1.x functions under their real names inside the module, each forwarding through a
 * pointer to the driver's function. One macro list is expanded three times, into the pointer
 * table, the forwarders and the lookups that fill the table, so a new entry gets all three at
 * once. loadCoreGlEntries has to succeed before any of these functions is called, because the
 * pointers start out null and the forwarders do not test them. ensureGlEntryPoints makes that call
 * under its mutex and ahead of glewInit.
 */
#include "frei0r/gl_core_entries.h"

#include "fx/gl/gl.h"

// Return type, name, parameter list, argument list. A 1.x function the plugin
// code starts to call fails the link until it is added here.
#define QUILLO_CORE_GL_ENTRIES(X)                                                                  \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, glClear, (GLbitfield mask), (mask))                                                    \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),           \
      (red, green, blue, alpha))                                                                   \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),        \
      (red, green, blue, alpha))                                                                   \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                  \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                 \
    X(void, glDisable, (GLenum cap), (cap))                                                        \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, glDrawBuffer, (GLenum mode), (mode))                                                   \
    X(void, glEnable, (GLenum cap), (cap))                                                         \
    X(void, glFinish, (), ())                                                                      \
    X(void, glFlush, (), ())                                                                       \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(GLenum, glGetError, (), ())                                                                  \
    X(void, glGetBooleanv, (GLenum pname, GLboolean * params), (pname, params))                    \
    X(void, glGetFloatv, (GLenum pname, GLfloat * params), (pname, params))                        \
    X(void, glGetIntegerv, (GLenum pname, GLint * params), (pname, params))                        \
    X(const GLubyte*, glGetString, (GLenum name), (name))                                          \
    X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels), \
      (target, level, format, type, pixels))                                                       \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                 \
    X(GLboolean, glIsTexture, (GLuint texture), (texture))                                         \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                               \
    X(void, glReadBuffer, (GLenum mode), (mode))                                                   \
    X(void, glReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, glTexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* pixels),                              \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, glTexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

namespace {

// Written once, before any instance draws (under the loader's lock), and only
// read after.
struct CoreGlSlots {
// Turns an entry into a pointer member named after the function: glClear becomes void(GLAPIENTRY*
// glClear)(GLbitfield mask) = nullptr. GLAPIENTRY carries the calling convention of the GL
// functions, which the pointer type has to match.
#define QUILLO_SLOT(result, name, parameters, arguments)                                           \
    result(GLAPIENTRY* name) parameters = nullptr;
    // The parameter and argument lists sit in parentheses in the table, so their commas do not
    // split them into further macro arguments.
    QUILLO_CORE_GL_ENTRIES(QUILLO_SLOT)
#undef QUILLO_SLOT
};

// One table for the whole process, shared by all instances. Its initialisers are constants, so the
// slots are null from load time on, whatever order other static objects are built in.
CoreGlSlots coreGl;

} // namespace

extern "C" {
// glIsEnabled, for example, becomes a function taking GLenum cap whose body is return
// coreGl.glIsEnabled (cap). C++ allows returning a void expression, so the same body also serves
// the functions without a result. The argument list must repeat the names of the parameter list in
// the same order.
#define QUILLO_FORWARD(result, name, parameters, arguments)                                        \
    result GLAPIENTRY name parameters {                                                            \
        return coreGl.name arguments;                                                              \
    }
// These need C linkage to be the very functions the GL header declares; otherwise calls by name
// elsewhere in the module would not link to them.
QUILLO_CORE_GL_ENTRIES(QUILLO_FORWARD)
#undef QUILLO_FORWARD
}

namespace frei0r {

// Takes all entries or none, and stops at the first name that lookup answers with null.
bool loadCoreGlEntries(GlProcLookup lookup, std::string& reason) {
    // Filled aside and copied to the shared table only when complete. A lookup that fails halfway
    // therefore leaves the table as it was, and a later attempt starts again from the first entry.
    CoreGlSlots found;
// The text is pasted into loadCoreGlEntries, so its return leaves that function. #name supplies
// both the string to look up and the end of the message, as in "the driver has no glClear". The
// decltype cast restores the slot's exact signature from the generic GlProc, which is needed
// before the pointer may be called.
#define QUILLO_LOOKUP(result, name, parameters, arguments)                                         \
    found.name = reinterpret_cast<decltype(found.name)>(lookup(#name));                            \
    if (found.name == nullptr) {                                                                   \
        reason = "the driver has no " #name;                                                       \
        return false;                                                                              \
    }
    QUILLO_CORE_GL_ENTRIES(QUILLO_LOOKUP)
#undef QUILLO_LOOKUP
    coreGl = found;
    return true;
}

} // namespace frei0r
