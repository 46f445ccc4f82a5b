// Supports: tests/subject (a synthetic frame through fx/subject/person_analysis.cpp).
#pragma once

#include "fx/subject/person_analysis.h"
#include "fx/subject/subject_result.h"

#include <cstdint>
#include <vector>

namespace fx::test {

// A synthetic analysed frame: the network's probabilities and its input
// (grey, RGB in [0, 1]), both with rows top-down as the analysis sees them.
struct AnalysisFrame {
    AnalysisFrame(std::int32_t w, std::int32_t h, float probability = 0.0f, float grey = 0.5f);

    float& at(std::int32_t x, std::int32_t y);
    // Sets the probabilities of columns x0..x1 - 1 in rows y0..y1 - 1.
    void fillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  float value = 1.0f);

    std::int32_t width;
    std::int32_t height;
    std::vector<float> probabilities;
    std::vector<float> input;
};

struct AnalysisOutput {
    SubjectResult record;
    std::vector<std::uint8_t> mask;
};

AnalysisOutput analyseFrame(PersonAnalysis& analysis, const AnalysisFrame& frame,
                            std::int32_t transparentCount = 0);

// The first frame of a fresh analysis: no smoothing.
AnalysisOutput analyseFrame(const AnalysisFrame& frame, std::int32_t transparentCount = 0);

} // namespace fx::test
