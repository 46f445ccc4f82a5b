#pragma once

#include "fx/subject/subject_result.h"

#include <cstdint>
#include <vector>

namespace fx {

// The person analysis of one frame on the worker: from the segmentation
// network's probabilities to the mask bytes and the record's person fields.
// Keeps the previous mask for temporal smoothing and reuses its buffers.
class PersonAnalysis {
public:
    // Writes the network input (1 x H x W x 3, rows top-down, values in [0, 1])
    // from an RGBA analysis image with rows bottom-up. Answers the number of
    // pixels whose alpha byte is below 128.
    static std::int32_t fillInput(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                                  float* input);

    // Everything after the network run: temporal smoothing against the
    // previous mask, the largest person region, luma levels, coverage,
    // inputHasAlpha, box and head (or their defaults without a person), and
    // the mask bytes (W x H, rows bottom-up). Without a person the face fields
    // are cleared; with one they are left to face detection.
    // probabilities: H x W, rows top-down; input: the values fillInput wrote.
    void analyse(const float* probabilities, const float* input, std::int32_t width,
                 std::int32_t height, std::int32_t transparentCount, SubjectResult& record,
                 std::vector<std::uint8_t>& maskBytes);

    // The next frame is smoothed against nothing: it follows a cut or a seek.
    void forgetPrevious() {
        prevMask_.clear();
        prevWidth_ = 0;
        prevHeight_ = 0;
    }

    // The smoothed mask of the last analysed frame (rows top-down) and its size.
    const std::vector<float>& previousMask() const { return prevMask_; }
    std::int32_t previousWidth() const { return prevWidth_; }
    std::int32_t previousHeight() const { return prevHeight_; }

private:
    std::vector<float> cur_;
    std::vector<float> prevMask_;
    std::int32_t prevWidth_ = 0;
    std::int32_t prevHeight_ = 0;
    std::vector<std::int32_t> labels_;
    std::vector<std::int32_t> stack_;
};

} // namespace fx
