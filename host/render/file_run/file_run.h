// quillo-render INPUT -o OUTPUT: the clip rendered into files or a device,
// with progress while it runs and a summary at the end.
#pragma once

#include "host/render/render_args.h"

#include <iosfwd>

namespace host {

// As runRender without --window; answers the process exit status.
int runFileRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
                  bool terminal);

} // namespace host
