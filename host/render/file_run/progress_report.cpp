#include "host/render/file_run/progress_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace host {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;
constexpr long long kUnknownTotalStep = 100;

std::string fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

std::string ProgressReport::describe(long long done, long long total, double elapsedSeconds,
                                     bool withBar) {
    // Built by appending: GCC 12 at -O3 warns of an overlap (falsely) where
    // a literal is prepended to a temporary string.
    std::string text;
    if (withBar && total > 0) {
        const auto filled = static_cast<int>(std::min(done, total) * kBarWidth / total);
        text += '[';
        text.append(static_cast<std::size_t>(filled), '#');
        text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        text += "] ";
    }
    text += std::to_string(done);
    if (total > 0) {
        text += '/';
        text += std::to_string(total);
    }
    text += " frames";
    if (elapsedSeconds > 0.0 && done > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        text += "  " + fixed1(rate) + " fps";
        if (total > 0) {
            const double left = static_cast<double>(std::max(total - done, 0LL)) / rate;
            text += "  " + fixed1(left) + " s left";
        }
    }
    return text;
}

void ProgressReport::update(long long done, double elapsedSeconds) {
    if (terminal_) {
        // The negative start value of lastDraw_ lets the first call draw at once, and the frame
        // that completes the total is drawn however recent the last redraw.
        if (done != total_ && lastDraw_ >= 0.0 && elapsedSeconds - lastDraw_ < kRedrawSeconds) {
            return;
        }
        lastDraw_ = elapsedSeconds;
        // Spaces wipe what a longer line before left behind.
        out_ << '\r' << describe(done, total_, elapsedSeconds, true) << "    " << std::flush;
        drawn_ = true;
        return;
    }
    // With a total of 120, frame 11 is still step 0 and frame 12 enters step 1. A short clip can
    // jump several steps at once and still prints one line.
    const long long step = total_ > 0 ? done * 10 / total_ : done / kUnknownTotalStep;
    if (step > lastStep_) {
        lastStep_ = step;
        out_ << describe(done, total_, elapsedSeconds, false) << '\n' << std::flush;
    }
}

void ProgressReport::finish(long long done, double elapsedSeconds) {
    if (terminal_ && (drawn_ || done > 0)) {
        out_ << '\r' << describe(done, total_, elapsedSeconds, true) << "    \n" << std::flush;
    }
    drawn_ = false;
}

void ProgressReport::abandon() {
    if (terminal_ && drawn_) {
        out_ << '\n' << std::flush;
    }
    drawn_ = false;
}

} // namespace host
