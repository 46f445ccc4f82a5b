/*
 * Resamples a source to a fixed output rate by holding the frame on show and one frame read ahead,
 * so frameAt must be called with rising frame numbers.
 */
#include "host/render/input/clip_player.h"

#include <cmath>

namespace host {
namespace {

// Absorbs rounding in timestamps converted from rational time bases.
constexpr double kSlack = 1e-6;

} // namespace

ReadStatus ClipPlayer::frameAt(long long frame, const Image*& image, std::string& error) {
    const double time = static_cast<double>(frame) / fps_;
    // The slack keeps an input frame that starts right on the middle out of this output frame
    // despite rounding.
    const double middle = time + 0.5 / fps_ - kSlack;
    for (;;) {
        if (!next_ && !ended_) {
            SourceFrame read;
            const ReadStatus status = source_.next(read, error);
            if (status == ReadStatus::Failed) {
                return status;
            }
            if (status == ReadStatus::End) {
                ended_ = true;
            } else {
                next_ = std::move(read);
            }
        }
        // The first frame is taken whatever its start; later ones replace it until one starts too
        // late, which drops those between.
        if (next_ && (!current_ || next_->start < middle)) {
            current_ = std::move(next_);
            next_.reset();
            ++inputFrame_;
            continue;
        }
        break;
    }
    if (!current_) {
        error = "the input has no frames";
        return ReadStatus::Failed;
    }
    if (ended_ && !next_ && time >= current_->start + current_->duration - 0.5 / fps_ - kSlack) {
        return ReadStatus::End;
    }
    image = &current_->image;
    return ReadStatus::Frame;
}

long long outputFrameCount(double clipSeconds, double fps) {
    if (!(clipSeconds > 0.0) || !(fps > 0.0)) {
        return 0;
    }
    // Mirrors frameAt's end test: one second at 30 fps gives ceil(29.49997) = 30 frames.
    const double count = std::ceil(clipSeconds * fps - 0.5 - kSlack * fps);
    return count > 0.0 ? static_cast<long long>(count) : 0;
}

} // namespace host
