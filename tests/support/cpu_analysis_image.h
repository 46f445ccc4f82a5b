// Supports: tests/unit/analysis_image_test.cpp, bench/refine_pass.cpp.
// The analysis image made on the CPU from a frame in memory, with the
// arithmetic llvmpipe uses for the down pass (fx/subject/subject_passes.cpp):
// each of the 16 taps a bilinear fetch with 8-bit weights from the rounded
// fixed-point coordinate and rounded 8-bit lerps, the sum and the
// un-premultiply in float as the shader does them, rounded to bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// rgba: width x height, tight rows bottom-up (a GL texture's order). The
// image: outWidth x outHeight, rows bottom-up, as the pass's read-back.
std::vector<std::uint8_t> cpuAnalysisImage(const std::vector<std::uint8_t>& rgba, int width,
                                           int height, int outWidth, int outHeight);

} // namespace testsupport
