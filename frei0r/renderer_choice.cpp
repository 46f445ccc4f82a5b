// Which renderer the module's instances draw with: a copy until the look
// takes its place.
#include "frei0r/pass_renderer.h"

namespace frei0r {
namespace {

// texelFetch: the input's bytes exactly, whatever the sampling state.
constexpr const char* kCopyBody = R"(
out vec4 fragColor;
uniform sampler2D uIn;
void main() { fragColor = texelFetch( uIn, ivec2( gl_FragCoord.xy ), 0 ); }
)";

} // namespace

std::unique_ptr<FrameRenderer> makeFrameRenderer() {
    return std::make_unique<PassRenderer>(kCopyBody, "frei0r copy");
}

} // namespace frei0r
