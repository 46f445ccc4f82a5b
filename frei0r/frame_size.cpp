/*
 * Checks both edges of a requested frame size and words the refusal, with an empty string meaning
 * acceptance.
 */
#include "frei0r/frame_size.h"

namespace frei0r {
namespace {

bool acceptedEdge(unsigned int edge) {
    // Zero passes the remainder test, so it is excluded separately; 1080 passes (135 * 8), 1084
    // leaves 4 and fails.
    return edge > 0 && edge <= kMaxFrameEdge && edge % kFrameSizeStep == 0;
}

} // namespace

std::string frameSizeProblem(unsigned int width, unsigned int height) {
    if (acceptedEdge(width) && acceptedEdge(height)) {
        return {};
    }
    return "frame size " + std::to_string(width) + "x" + std::to_string(height) +
           " refused: width and height must be multiples of " + std::to_string(kFrameSizeStep) +
           " from " + std::to_string(kFrameSizeStep) + " to " + std::to_string(kMaxFrameEdge);
}

} // namespace frei0r
