#pragma once

#include "fx/subject/subject_result.h"

#include <cstdint>
#include <vector>

namespace fx {

// Centre of one face detector anchor in the detector's input square,
// x to the right and y downwards, 0..1.
struct FaceAnchor {
    float x;
    float y;
};

inline constexpr std::int32_t kFaceAnchorCount = 896;
inline constexpr std::int32_t kFaceWindowSize = 128;

// The 896 anchor centres: the 16 x 16 grid with 2 per cell, then the 8 x 8
// grid with 6 per cell; rows from the top, cells from the left.
std::vector<FaceAnchor> makeFaceAnchors();

// Writes the detector input (1 x 128 x 128 x 3, rows top-down, [-1, 1]) from
// the 128 x 128 RGBA window image (rows bottom-up).
void fillFaceInput(const std::uint8_t* windowRgba, float* input);

// Decodes the detector outputs (896 x 16 regressors, 896 score logits) into
// the record's hasFace, face and faceScore; roi is the window (x0, y0, w, h
// in frame uv, y up) the image was made from.
void decodeFace(const float* regressors, const float* scores,
                const std::vector<FaceAnchor>& anchors, const float roi[4], SubjectResult& record);

// The window for the next face pass around the record's face or head
// (a record with a person only): square in frame pixels, given width / height.
void placeFaceWindow(const SubjectResult& record, float aspect, float roi[4]);

} // namespace fx
