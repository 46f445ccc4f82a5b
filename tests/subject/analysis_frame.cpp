/*
 * Builds synthetic frames for the analysis tests and runs them through PersonAnalysis, returning
 * the record and mask together. Pixels lie row by row without padding, and callers keep
 * coordinates inside the frame. Passing an analysis lets its state carry over from frame to frame,
 * while the shorter overload starts afresh on each call.
 */
#include "analysis_frame.h"

#include <cstddef>

namespace fx::test {

AnalysisFrame::AnalysisFrame(std::int32_t w, std::int32_t h, float probability, float grey)
    : width(w), height(h), probabilities(static_cast<std::size_t>(w * h), probability),
      input(static_cast<std::size_t>(w * h * 3), grey) {}

// In a 256-wide frame, (3, 2) is entry 2 * 256 + 3 = 515.
float& AnalysisFrame::at(std::int32_t x, std::int32_t y) {
    return probabilities[static_cast<std::size_t>(y * width + x)];
}

void AnalysisFrame::fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                             float value) {
    for (std::int32_t y = y0; y < y1; ++y) {
        for (std::int32_t x = x0; x < x1; ++x) {
            at(x, y) = value;
        }
    }
}

AnalysisOutput analyseFrame(PersonAnalysis& analysis, const AnalysisFrame& frame,
                            std::int32_t transparentCount) {
    AnalysisOutput out;
    analysis.analyse(frame.probabilities.data(), frame.input.data(), frame.width, frame.height,
                     transparentCount, out.record, out.mask);
    return out;
}

AnalysisOutput analyseFrame(const AnalysisFrame& frame, std::int32_t transparentCount) {
    PersonAnalysis analysis;
    return analyseFrame(analysis, frame, transparentCount);
}

} // namespace fx::test
