#pragma once

#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/sampler.h"
#include "fx/gl/texture.h"

namespace fx {

// The GL objects every pass of one instance draws with: the full-screen
// triangle, the sampler bound on every unit a pass reads, and a 1 x 1 white
// texture (the mask when there is no person mask). Made once per instance by
// its shell and handed to the look and the analysis, which only use them.
struct PassObjects {
    FullscreenTriangle triangle;
    Sampler sampler;
    Texture white;

    // Needs the context current; false when anything could not be made.
    bool create();
    // Safe after a failed or partial create, and twice.
    void release();
};

} // namespace fx
