// A grid of thumbnails of rendered frames, for looking at a run at a glance.
#pragma once

#include "host/image.h"

#include <vector>

namespace host {

struct ContactSheetLayout {
    int columns = 4;
    int thumbnailWidth = 240; // height follows the frames' aspect ratio
    int gap = 4;              // pixels between thumbnails and around the edge
};

// Frame indices spread evenly over [0, frameCount), first and last included.
std::vector<int> evenlySpacedFrames(int frameCount, int count);

// Thumbnails placed left to right, top to bottom on an opaque dark ground;
// all frames are taken to share the first one's size.
Image buildContactSheet(const std::vector<Image>& frames, const ContactSheetLayout& layout);

} // namespace host
