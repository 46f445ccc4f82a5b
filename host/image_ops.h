// Pixel operations the render tool needs on RGBA8 images.
#pragma once

#include "host/image.h"

namespace host {

// Bilinear resampling with pixel centres aligned; edges are clamped.
Image resampleBilinear(const Image& source, int width, int height);

// Colour multiplied by alpha, as the plugin expects its input textures;
// opaque pixels are unchanged.
Image premultiplyAlpha(const Image& source);

// The inverse, for writing premultiplied output to files that store
// straight alpha; fully transparent pixels become transparent black.
Image unpremultiplyAlpha(const Image& source);

} // namespace host
