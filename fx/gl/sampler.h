#pragma once

#include <cstdint>

namespace fx {

// The plugin's own sampling state: linear, clamped to the edge, base level
// only. Bound on every unit a pass reads, so that neither the texture's own
// filters and wrapping (a host's input may ask for mipmaps it lacks) nor a
// sampler object the host left bound changes what the pass sees.
struct Sampler {
    std::uint32_t id = 0;

    bool create();
    void release();
};

} // namespace fx
