// Pixel operations on RGBA8 images for the render tool, the tests and the
// benchmarks.
#pragma once

#include "host/image.h"

#include <vector>

namespace host {

// A rectangle of an image's pixels, rows counted from the top.
struct ImageArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A picture as a network's input: the area `from` averaged down to
// width x height (each output pixel the mean of the pixels inside it), as
// NHWC RGB floats lo + (hi - lo) * value / 255, rows top-down.
std::vector<float> averagedRgb(const Image& image, ImageArea from, int width, int height, float lo,
                               float hi);

// Bilinear resampling with pixel centres aligned; edges are clamped.
Image resampleBilinear(const Image& source, int width, int height);

// Colour multiplied by alpha, as the plugin expects its input textures;
// opaque pixels are unchanged.
Image premultiplyAlpha(const Image& source);

// The inverse, for writing premultiplied output to files that store
// straight alpha; fully transparent pixels become transparent black.
Image unpremultiplyAlpha(const Image& source);

} // namespace host
