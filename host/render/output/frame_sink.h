// Where rendered frames go: a video file, numbered PNG files or one PNG.
#pragma once

#include "host/image.h"

#include <string>

namespace host {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One frame as the plugin drew it: RGBA8 rows top-down, premultiplied.
    virtual bool write(const Image& premultiplied, std::string& error) = 0;
    // Everything still buffered reaches the file; nothing may follow.
    virtual bool finish(std::string& error) = 0;
};

} // namespace host
