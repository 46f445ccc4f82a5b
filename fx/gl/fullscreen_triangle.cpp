/*
 * Owns the vertex array for a draw without vertex buffers.
 */
#include "fx/gl/fullscreen_triangle.h"

#include "fx/gl/gl.h"

namespace fx {

bool FullscreenTriangle::init() {
    // A second call keeps the existing array and does not leak it.
    if (vao == 0) {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vao = name;
    }
    return vao != 0;
}

void FullscreenTriangle::draw() const {
    // A core context refuses to draw without a vertex array bound, even an empty one.
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void FullscreenTriangle::release() {
    if (vao != 0) {
        GLuint name = vao;
        glDeleteVertexArrays(1, &name);
    }
    vao = 0;
}

} // namespace fx
