#pragma once

#include "fx/nn/model_desc.h"

namespace fx {

// Person segmentation of a 1x256x256x3 picture, RGB in [0, 1]: one person
// probability per pixel, 1x256x256x1.
extern const ModelDesc kSegSquareModel;

// The same for a landscape picture: 1x144x256x3 in, 1x144x256x1 out.
extern const ModelDesc kSegLandscapeModel;

// Face detector on a 1x128x128x3 window, RGB in [-1, 1]; 896 anchors.
// output0: 1x1x896x16 box regressors; output1: 1x1x896x1 score logits.
extern const ModelDesc kFaceModel;

} // namespace fx
