// What travels with the pixels of one analysis image, from its read-back
// slot through the mailbox to the worker.
#pragma once

#include "fx/nn/model_desc.h"

#include <cstdint>

namespace fx {

struct AnalysisImage {
    std::int32_t width = 0; // of the analysis image, in pixels
    std::int32_t height = 0;
    bool hasFace = false; // the face window follows the image's bytes
    float faceRoi[4] = {};
    bool afterCut = false; // the worker forgets its previous mask first
};

struct AnalysisSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The picture size a segmentation network reads: its input tensor's.
AnalysisSize analysisSizeOf(const ModelDesc& model);
// The square and the landscape network's sizes.
AnalysisSize squareAnalysisSize();
AnalysisSize landscapeAnalysisSize();
// A frame of this aspect (width / height) is analysed at this size.
AnalysisSize analysisSizeFor(float aspect);

} // namespace fx
