/*
 * Words the reasons for refusing a frame size, one for frames without pixels and one for frames
 * beyond the GL limits; an empty string means the size is accepted.
 */
#include "frei0r/frame_size.h"

namespace frei0r {
namespace {

std::string named(FrameSize size) {
    return "frame size " + std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

std::string emptyFrameProblem(FrameSize size) {
    if (size.width > 0 && size.height > 0) {
        return {};
    }
    return named(size) + " refused: a frame needs at least one pixel";
}

std::string oversizeProblem(FrameSize size, std::int32_t largestEdge) {
    // A negative limit becomes 0 before the cast; cast directly, -1 would turn into 4294967295 and
    // accept every size.
    const auto largest = static_cast<std::uint32_t>(largestEdge > 0 ? largestEdge : 0);
    if (size.width <= largest && size.height <= largest) {
        return {};
    }
    return named(size) + " refused: this OpenGL draws at most " + std::to_string(largest) +
           " pixels a side";
}

} // namespace frei0r
