/*
 * Puts the GL state this code touches back to defaults, and reads transform feedback and error
 * state.
 */
#include "fx/gl/gl_state.h"

#include "fx/gl/gl.h"

namespace fx {

void resetGlState() {
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // While a pixel buffer is bound, GL takes the pointers of pixel transfers as offsets into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int unit = 7; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool transformFeedbackRecording() {
    GLint active = GL_FALSE;
    GLint paused = GL_FALSE;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_ACTIVE, &active);
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_PAUSED, &paused);
    // Paused feedback does not count: GL allows changing the program then, but not while
    // recording.
    return active == GL_TRUE && paused == GL_FALSE;
}

std::uint32_t drainGlErrors() {
    GLenum last = GL_NO_ERROR;
    // Bounded, because a lost context may report errors without end. The result is GL_NO_ERROR
    // once the queue is empty, else the sixteenth error.
    for (int i = 0; i < 16; ++i) {
        last = glGetError();
        if (last == GL_NO_ERROR) {
            break;
        }
    }
    return last;
}

} // namespace fx
