#include "fx/subject/analysis_image.h"

#include "fx/nn/models/models.h"

namespace fx {
namespace {

// Frames at least this much wider than tall go to the landscape network.
constexpr float kLandscapeAspect = 1.3f;

} // namespace

AnalysisSize analysisSizeOf(const ModelDesc& model) {
    if (model.shapes == nullptr || model.input < 0 || model.input >= model.numShapes) {
        return {};
    }
    const TensorShape& input = model.shapes[model.input];
    return {input.w, input.h};
}

AnalysisSize squareAnalysisSize() {
    static const AnalysisSize size = analysisSizeOf(kSegSquareModel);
    return size;
}

AnalysisSize landscapeAnalysisSize() {
    static const AnalysisSize size = analysisSizeOf(kSegLandscapeModel);
    return size;
}

AnalysisSize analysisSizeFor(float aspect) {
    return aspect >= kLandscapeAspect ? landscapeAnalysisSize() : squareAnalysisSize();
}

} // namespace fx
