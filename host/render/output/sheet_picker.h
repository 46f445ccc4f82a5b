// Chooses a contact sheet's frames while the frames stream past: evenly
// spaced over the expected total, the last frame always in; with no total
// known, every second kept frame is dropped whenever too many pile up.
#pragma once

#include "host/image.h"

#include <utility>
#include <vector>

namespace host {

class SheetPicker {
public:
    // expectedTotal 0: unknown.
    SheetPicker(long long expectedTotal, int count);

    // Whether offer would keep frame `frame`, so a caller makes the image
    // only for the frames kept.
    bool wants(long long frame) const;
    // Offers frame `frame` (0, 1, 2, ... in order); copies it when wanted.
    void offer(long long frame, const Image& image);
    // The chosen frames in order; `last` is the final frame of the run.
    std::vector<Image> take(long long lastFrame, const Image& last);

private:
    long long expectedTotal_;
    int count_;
    std::vector<long long> planned_;
    long long stride_ = 1;
    std::vector<std::pair<long long, Image>> kept_;
};

} // namespace host
