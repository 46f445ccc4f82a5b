// The bundled photograph as the networks and the analysis worker receive it:
// read by the test host's PNG reader, an area of it averaged down to a
// network's input or to the RGBA bytes the worker gets from the GPU.
#pragma once

#include "host/image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// samples/astronaut.png; empty with the reader's reason when it does not load.
std::optional<host::Image> loadPhoto(std::string& error);

// The area `from` of the image averaged down to width x height, as NHWC RGB
// floats lo + (hi - lo) * value / 255.
std::vector<float> squeeze(const host::Image& image, Rect from, int width, int height, float lo,
                           float hi);

// The same area as the worker receives it: RGBA bytes, rows bottom-up, opaque.
std::vector<std::uint8_t> analysisImage(const host::Image& image, Rect from, int width, int height);

// The pixels of a window given in frame uv (x0, y0, w, h with y up), clipped
// to the image; at least one pixel.
Rect windowRect(const host::Image& image, const float roi[4]);

} // namespace bench
