/*
 * Keeps copies of a few frames as they stream by and narrows them down to the sheet's count at the
 * end. With a known total the wanted frame numbers are worked out up front; otherwise frames are
 * kept at a stride that doubles as they pile up. take() then selects from what was kept and
 * empties it.
 */
#include "host/render/output/sheet_picker.h"

#include "host/render/output/contact_sheet.h"

#include <algorithm>
#include <cmath>

namespace host {

SheetPicker::SheetPicker(long long expectedTotal, int count)
    : expectedTotal_(expectedTotal), count_(count) {
    if (expectedTotal_ > 0) {
        // The cap keeps the total within int.
        for (int index : evenlySpacedFrames(
                 static_cast<int>(std::min<long long>(expectedTotal_, 1LL << 30)), count_)) {
            planned_.push_back(index);
        }
    }
}

bool SheetPicker::wants(long long frame) const {
    if (expectedTotal_ > 0) {
        return std::binary_search(planned_.begin(), planned_.end(), frame);
    }
    return frame % stride_ == 0;
}

void SheetPicker::offer(long long frame, const Image& image) {
    if (expectedTotal_ > 0) {
        if (std::binary_search(planned_.begin(), planned_.end(), frame)) {
            kept_.emplace_back(frame, image);
        }
        return;
    }
    if (frame % stride_ != 0) {
        return;
    }
    kept_.emplace_back(frame, image);
    // With count_ 4, the ninth kept frame (0 to 8) doubles the stride to 2 and leaves 0, 2, 4, 6
    // and 8.
    if (kept_.size() > static_cast<std::size_t>(2 * count_)) {
        stride_ *= 2;
        std::erase_if(kept_, [&](const auto& entry) { return entry.first % stride_ != 0; });
    }
}

std::vector<Image> SheetPicker::take(long long lastFrame, const Image& last) {
    std::erase_if(kept_, [&](const auto& entry) { return entry.first >= lastFrame; });
    // The kept frame nearest each evenly spaced moment before the last.
    std::vector<Image> chosen;
    std::size_t from = 0;
    // With count_ 4 and lastFrame 9 the moments are 0, 3 and 6. A count of 1 skips the loop, and
    // with it the division by zero.
    for (int i = 0; i + 1 < count_ && from < kept_.size(); ++i) {
        const double moment = static_cast<double>(i) * static_cast<double>(lastFrame) /
                              static_cast<double>(count_ - 1);
        std::size_t best = from;
        for (std::size_t k = from; k < kept_.size(); ++k) {
            if (std::abs(static_cast<double>(kept_[k].first) - moment) <
                std::abs(static_cast<double>(kept_[best].first) - moment)) {
                best = k;
            }
        }
        chosen.push_back(std::move(kept_[best].second));
        // Moving past the pick keeps the order and uses no frame twice.
        from = best + 1;
    }
    chosen.push_back(last);
    kept_.clear();
    return chosen;
}

} // namespace host
