// The work of quillo-render once its command line is parsed.
#pragma once

#include "host/render/render_args.h"

#include <iosfwd>

namespace host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // GL, module or plugin failure
inline constexpr int kExitUsage = 2;   // bad arguments, unreadable input, unwritable output

// Renders the clip; errors go to err as single lines, progress, notes, the
// summary and the plugin's own log lines to out (nothing with --quiet).
// terminal: out is a terminal, so progress is a bar redrawn in place.
// Answers the process exit status.
int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
              bool terminal = false);

} // namespace host
