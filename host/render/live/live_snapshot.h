// The `s` key's picture: the current output as a PNG with straight alpha,
// under the first free name quillo-snapshot-001.png, -002.png, ... in a
// directory, written under a temporary name and moved into place whole.
#pragma once

#include "host/image.h"

#include <optional>
#include <string>

namespace host {

// The path written, or empty with a one-line reason.
std::optional<std::string> saveSnapshot(const Image& premultiplied, const std::string& directory,
                                        std::string& error);

} // namespace host
