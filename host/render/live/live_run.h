// quillo-render INPUT --window: the plugin's output live in a desktop
// window, tuned at the keyboard, optionally recorded with -o at the same time.
#pragma once

#include "host/render/render_args.h"

#include <iosfwd>

namespace host {

// As runRender, in a window; answers the process exit status. A build
// without the window answers kExitUsage with a reason.
int runLive(const RenderOptions& options, std::ostream& out, std::ostream& err);

} // namespace host
