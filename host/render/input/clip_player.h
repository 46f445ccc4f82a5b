// Shows a source's frames at the output frame rate: output frame k, at
// k / fps seconds, shows the last input frame that starts before the middle
// of that output frame. Equal rates map frames one to one; other rates drop
// or repeat frames as a host playing the clip would.
#pragma once

#include "host/render/input/frame_source.h"

#include <optional>

namespace host {

class ClipPlayer {
public:
    ClipPlayer(FrameSource& source, double fps) : source_(source), fps_(fps) {}

    // The frame to show at output frame `frame` (called with 0, 1, 2, ...);
    // End once the clip is over.
    ReadStatus frameAt(long long frame, const Image*& image, std::string& error);
    // Which input frame the last frameAt showed (0 for the first), so a
    // caller can tell a repeated frame from a new one.
    long long inputFrame() const { return inputFrame_; }

private:
    FrameSource& source_;
    double fps_;
    std::optional<SourceFrame> current_;
    std::optional<SourceFrame> next_;
    long long inputFrame_ = -1;
    bool ended_ = false;
};

// How many output frames frameAt gives for a clip of this length.
long long outputFrameCount(double clipSeconds, double fps);

} // namespace host
