// The bundled photograph as the analysis worker receives it from the GPU:
// an area of the frame averaged down to RGBA bytes, rows bottom-up, opaque.
#pragma once

#include "picture.h"

#include <cstdint>
#include <vector>

namespace bench {

std::vector<std::uint8_t> analysisImage(const models_test::RgbPicture& picture,
                                        models_test::Rect from, int width, int height);

// The pixels of a window given in frame uv (x0, y0, w, h with y up), clipped
// to the picture; at least one pixel.
models_test::Rect windowRect(const models_test::RgbPicture& picture, const float roi[4]);

} // namespace bench
