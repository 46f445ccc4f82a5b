// Where rendered frames go: a video file, numbered PNG files or one PNG.
#pragma once

#include "host/render/output/frame_rows.h"

#include <string>

namespace host {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One frame as the plugin drew it: RGBA8, premultiplied, wherever its
    // rows lie (valid for this call only).
    virtual bool write(const FrameRows& premultiplied, std::string& error) = 0;
    // Everything still buffered reaches the file; nothing may follow.
    virtual bool finish(std::string& error) = 0;
};

} // namespace host
