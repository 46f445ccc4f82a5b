// No context of the module's own: OBS 29 on macOS renders with OpenGL only,
// so the filter always draws in OBS's context there.
#include "obs/own_context.h"

namespace obsfilter {

std::unique_ptr<OwnContext> OwnContext::create(std::string& reason) {
    reason = "this platform's OBS renders with OpenGL, the module makes no context of its own";
    return nullptr;
}

} // namespace obsfilter
