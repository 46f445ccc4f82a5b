// Which renderer the module's instances draw with: the copy until the look
// takes its place.
#include "frei0r/copy_renderer.h"

namespace frei0r {

std::unique_ptr<FrameRenderer> makeFrameRenderer() {
    return std::make_unique<CopyRenderer>();
}

} // namespace frei0r
