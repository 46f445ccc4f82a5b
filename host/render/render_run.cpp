/*
 * Picks one of two runs and passes on its exit status; only the file run needs to know about the
 * terminal.
 */
#include "host/render/render_run.h"

#include "host/render/file_run/file_run.h"
#include "host/render/live/live_run.h"

namespace host {

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err, bool terminal) {
    if (options.window) {
        return runLive(options, out, err);
    }
    return runFileRender(options, out, err, terminal);
}

} // namespace host
