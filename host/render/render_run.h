// The work of quillo-render once its command line is parsed: a render to
// files (file_run/) or, with --window, a live run (live/).
#pragma once

#include "host/render/render_args.h"
#include "host/render/run_status.h"

#include <iosfwd>

namespace host {

// Renders the clip; errors go to err as single lines, progress, notes, the
// summary and the plugin's own log lines to out (nothing with --quiet).
// terminal: out is a terminal, so progress is a bar redrawn in place.
// Answers the process exit status.
int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
              bool terminal = false);

} // namespace host
