/*
 * Prepares the image for a face detector, turns its raw outputs into one face box, and picks the
 * window for the next pass. fillFaceInput() makes the tensor, decodeFace() combines the outputs
 * with the anchors from makeFaceAnchors() and writes the result to the record, and
 * placeFaceWindow() reads that record back. The same roi has to describe both the window image and
 * the decoding, or the box lands elsewhere in the frame.
 */
#include "fx/subject/face_detection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fx {

namespace {

// Row length of the regressor table; decodeFace() uses the first four values of a row, centre
// offset and size.
constexpr std::int32_t kFaceValuesPerAnchor = 16;
constexpr float kFaceWindowPixels = static_cast<float>(kFaceWindowSize);

void appendGrid(std::vector<FaceAnchor>& anchors, std::int32_t cells, std::int32_t perCell) {
    const auto n = static_cast<float>(cells);
    for (std::int32_t r = 0; r < cells; ++r) {
        for (std::int32_t c = 0; c < cells; ++c) {
            const FaceAnchor centre{(static_cast<float>(c) + 0.5f) / n,
                                    (static_cast<float>(r) + 0.5f) / n};
            // The copies share one centre but each takes its own index, which selects the matching
            // score and regressor row.
            for (std::int32_t k = 0; k < perCell; ++k) {
                anchors.push_back(centre);
            }
        }
    }
}

float probability(float logit) {
    // Clamped so that exp stays finite; NaN stays NaN and never wins.
    const float s = std::clamp(logit, -100.0f, 100.0f);
    return 1.0f / (1.0f + std::exp(-s));
}

} // namespace

std::vector<FaceAnchor> makeFaceAnchors() {
    std::vector<FaceAnchor> anchors;
    anchors.reserve(kFaceAnchorCount);
    // The 16 x 16 grid fills indices 0 to 511 and the 8 x 8 grid 512 to 895. Swapping the calls
    // would pair scores with the wrong centres.
    appendGrid(anchors, 16, 2);
    appendGrid(anchors, 8, 6);
    return anchors;
}

void fillFaceInput(const std::uint8_t* windowRgba, float* input) {
    for (std::int32_t r = 0; r < kFaceWindowSize; ++r) {
        // Rows bottom-up from GL, top-down in the tensor.
        const std::uint8_t* src =
            windowRgba + static_cast<std::size_t>(kFaceWindowSize - 1 - r) * kFaceWindowSize * 4;
        float* dst = input + static_cast<std::size_t>(r) * kFaceWindowSize * 3;
        for (std::int32_t c = 0; c < kFaceWindowSize; ++c, src += 4, dst += 3) {
            for (std::int32_t k = 0; k < 3; ++k) {
                // Maps 0 to -1 and 255 to 1; the fourth byte, alpha, is skipped.
                dst[k] = static_cast<float>(src[k]) * 2.0f / 255.0f - 1.0f;
            }
        }
    }
}

void decodeFace(const float* regressors, const float* scores,
                const std::vector<FaceAnchor>& anchors, const float roi[4], SubjectResult& record) {
    // One detection only: the most probable above 0.5, the earliest among equals.
    float best = 0.5f;
    std::size_t bestAnchor = 0;
    const std::size_t anchorCount = std::min(anchors.size(), std::size_t{kFaceAnchorCount});
    for (std::size_t i = 0; i < anchorCount; ++i) {
        const float p = probability(scores[i]);
        if (p > best) {
            best = p;
            bestAnchor = i;
        }
    }
    // A logit of 0 gives exactly 0.5 and counts as no face. The old box is cleared, and
    // placeFaceWindow() then falls back to the head.
    if (!(best > 0.5f)) {
        record.hasFace = false;
        std::fill(std::begin(record.face), std::end(record.face), 0.0f);
        record.faceScore = 0.0f;
        return;
    }

    const FaceAnchor anchor = anchors[bestAnchor];
    const float* v = regressors + bestAnchor * kFaceValuesPerAnchor;
    // Offsets and sizes come in window pixels and are divided by 128: an offset of 6.4 from an
    // anchor at 0.5 gives 0.55, and a width of 32 gives a half width of 0.125.
    const float cx = v[0] / kFaceWindowPixels + anchor.x;
    const float cy = v[1] / kFaceWindowPixels + anchor.y;
    const float hw = v[2] / kFaceWindowPixels * 0.5f;
    const float hh = v[3] / kFaceWindowPixels * 0.5f;
    const float xmin = cx - hw;
    const float ymin = cy - hh;
    const float xmax = cx + hw;
    const float ymax = cy + hh;

    // The detector's y runs downwards, the frame's uv upwards.
    const float x0 = roi[0];
    const float y0 = roi[1];
    const float w = roi[2];
    const float h = roi[3];
    record.hasFace = true;
    record.faceScore = best;
    record.face[0] = x0 + xmin * w;
    // The flip swaps the edges, so ymax yields the lower one. With y0 = 0.2 and h = 0.5, ymax =
    // 0.6 becomes 0.4 and ymin = 0.2 becomes 0.6.
    record.face[1] = y0 + (1.0f - ymax) * h;
    record.face[2] = x0 + xmax * w;
    record.face[3] = y0 + (1.0f - ymin) * h;
}

void placeFaceWindow(const SubjectResult& record, float aspect, float roi[4]) {
    float centreX = record.head[0];
    float centreY = record.head[1];
    // 2.1 face heights (or head diameters) tall, so the detector sees some margin.
    float size = 4.2f * record.head[2];
    if (record.hasFace) {
        centreX = (record.face[0] + record.face[2]) / 2.0f;
        centreY = (record.face[1] + record.face[3]) / 2.0f;
        size = 4.2f * (record.face[3] - record.face[1]) / 2.0f;
    }
    // Written so that NaN falls to the smallest window rather than through.
    if (size > 1.0f) {
        size = 1.0f;
    } else if (!(size >= 0.06f)) {
        size = 0.06f;
    }
    const float a = aspect > 0.1f ? aspect : 0.1f;
    // Size is in frame heights, so the width is divided by the aspect: at aspect 2, a height of
    // 0.42 goes with a width of 0.21. The window is not clamped to the frame and may reach past
    // its edges.
    roi[0] = centreX - size / a / 2.0f;
    roi[1] = centreY - size / 2.0f;
    roi[2] = size / a;
    roi[3] = size;
}

} // namespace fx
