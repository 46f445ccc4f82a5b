// The bundled photograph as the networks and the analysis worker receive it:
// read by the test host's PNG reader, an area of it averaged down to a
// network's input or to the RGBA bytes the worker gets from the GPU.
#pragma once

#include "host/image.h"
#include "host/image_ops.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// samples/astronaut.png; empty with the reader's reason when it does not load.
std::optional<host::Image> loadPhoto(std::string& error);

// An area of the image as the worker receives it (host::averagedRgb's average): RGBA bytes, rows
// bottom-up, opaque.
std::vector<std::uint8_t> analysisImage(const host::Image& image, host::ImageArea from, int width,
                                        int height);

// The pixels of a window given in frame uv (x0, y0, w, h with y up), clipped
// to the image; at least one pixel.
host::ImageArea windowRect(const host::Image& image, const float roi[4]);

} // namespace bench
