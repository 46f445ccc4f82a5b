// PNG files to and from RGBA8 images (rows top-down).
#pragma once

#include "host/image.h"

#include <optional>
#include <string>

namespace host {

// Any PNG: palette, grey and 16-bit files are expanded to 8-bit RGBA, an
// opaque alpha is added where the file has none. Empty with a reason on failure.
std::optional<Image> loadPng(const std::string& path, std::string& error);

bool savePng(const std::string& path, const Image& image, std::string& error);
// An 8-bit greyscale file.
bool savePng(const std::string& path, const GreyImage& image, std::string& error);

} // namespace host
