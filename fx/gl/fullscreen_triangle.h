#pragma once

#include <cstdint>

namespace fx {

// An empty vertex array and a three-vertex draw that covers the viewport once;
// the vertex shader derives positions from gl_VertexID.
struct FullscreenTriangle {
    std::uint32_t vao = 0;

    bool init();
    void draw() const;
    void release();
};

} // namespace fx
