// quillo-render built without the live window (no GLFW): --window is refused
// with the reason.
#include "host/render/live/live_run.h"
#include "host/render/run_status.h"

#include <ostream>

namespace host {

int runLive(const RenderOptions& /*options*/, std::ostream& /*out*/, std::ostream& err) {
    err << "quillo-render: --window is not available: this quillo-render was built without "
           "GLFW (QUILLO_WINDOW=OFF)\n";
    return kExitUsage;
}

} // namespace host
