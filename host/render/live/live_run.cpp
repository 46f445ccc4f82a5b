/*
 * Runs a live session from start to exit status: prepares the run, opens the window, loads the
 * plugin, hands control to the frame loop, then shuts the plugin down, settles the outputs and
 * prints the summary. Failures before the loop return at once; a failure from the loop is kept
 * until the summary is out.
 */
#include "host/render/live/live_run.h"

#include "host/log_capture.h"
#include "host/render/file_run/run_summary.h"
#include "host/render/live/live_keys.h"
#include "host/render/live/live_loop.h"
#include "host/render/live/live_window.h"
#include "host/render/run_setup.h"

#include <filesystem>
#include <ostream>

namespace host {

int runLive(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    RunMessages messages(options, out, err);
    RunSetup setup;
    if (!prepareRun(options, messages, setup)) {
        return kExitUsage;
    }
    const RenderPlan& plan = setup.plan;
    std::string error;
    const std::string title =
        "quillo-render: " + std::filesystem::path(options.input).filename().string();
    // Opened before the plugin is loaded, because the loop needs the window's context current.
    // Being declared first, the window is also destroyed after the module.
    auto window = LiveWindow::open(plan.width, plan.height, title, error);
    if (!window) {
        return messages.fail(kExitFailure, error);
    }
    auto module = loadPlugin(options, error);
    if (!module) {
        return messages.fail(kExitFailure, error);
    }
    std::ostream& info = messages.info();
    info << "live: " << plan.width << "x" << plan.height << " at " << plan.fps << " fps, "
         << window->contextText() << "; keys:\n";
    for (const std::string& line : keyHelpLines()) {
        info << "  " << line << '\n';
    }
    info.flush();

    LiveResult live;
    auto failure = runLiveLoop(options, plan, *module, *setup.input, *window,
                               setup.outputs.frames.get(), info, live);
    // Reached whether or not the loop failed, and while the window still exists.
    module->callValue(ffgl::kDeinitialise, 0);
    settleOutputs(setup, failure);
    printLiveStats(live.stats, live.seconds, live.measuredSeconds, info);
    // Only this line depends on success; statistics, plugin log and settings are printed after a
    // failed run too.
    if (!failure && setup.target) {
        info << "wrote " << frameCount(live.recorded) << " of " << plan.width << "x" << plan.height
             << " at " << plan.fps << " fps to " << setup.target->path;
        if (!setup.outputs.encoding.empty()) {
            info << " (" << setup.outputs.encoding << ")";
        }
        info << '\n';
    }
    for (const std::string& line : LogCapture::take()) {
        info << "plugin log: " << line << '\n';
    }
    info << "settings: "
         << (live.settings.empty() ? "the plugin's defaults (no --param needed)" : live.settings)
         << '\n';
    if (failure) {
        // Pushes the summary out before the failure is reported, so the reason comes after it.
        info.flush();
        return messages.fail(failure->status, failure->message);
    }
    return kExitOk;
}

} // namespace host
