#include "host/render/live/live_run.h"

#include "host/log_capture.h"
#include "host/plugin_module.h"
#include "host/render/input/live_input.h"
#include "host/render/input/png_still.h"
#include "host/render/interrupt.h"
#include "host/render/live/live_keys.h"
#include "host/render/live/live_loop.h"
#include "host/render/live/live_window.h"
#include "host/render/output/output_target.h"
#include "host/render/output/render_outputs.h"
#include "host/render/render_plan.h"
#include "host/render/render_run.h"

#include <filesystem>
#include <ostream>
#include <sstream>

namespace host {

int runLive(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    std::ostringstream discarded;
    std::ostream& info = options.quiet ? discarded : out;
    auto fail = [&](int status, const std::string& message) {
        err << "quillo-render: " << message << '\n';
        return status;
    };

    std::string error;
    std::optional<OutputTarget> target;
    if (!options.output.empty()) {
        target = classifyOutput(options.output, error);
        if (!target) {
            return fail(kExitUsage, error);
        }
    }
    // A camera or filter graph as the files are: the window plays what comes.
    auto input = openRenderInput(options, error);
    if (!input) {
        return fail(kExitUsage, error);
    }
    const InputFacts facts{input->width(),    input->height(),  input->frameRate(),
                           input->duration(), input->isStill(), input->isLive()};
    // Without a recording no output shape is imposed on the size.
    RenderPlan plan = planRender(options, facts, target ? target->kind : OutputKind::PngFrames);
    RenderOutputs outputs;
    if (target && !outputs.open(options, *target, plan, error)) {
        return fail(kExitUsage, error);
    }
    for (const std::string& note : plan.notes) {
        info << "note: " << note << '\n';
    }

    const std::string title =
        "quillo-render: " + std::filesystem::path(options.input).filename().string();
    auto window = LiveWindow::open(plan.width, plan.height, title, error);
    if (!window) {
        return fail(kExitFailure, error);
    }
    auto module = PluginModule::load(options.modulePath, error);
    if (!module) {
        return fail(kExitFailure, error);
    }
    module->setLogCallback(LogCapture::callback());
    catchInterrupts();
    info << "live: " << plan.width << "x" << plan.height << " at " << plan.fps << " fps, "
         << window->contextText() << "; keys:\n";
    for (const std::string& line : keyHelpLines()) {
        info << "  " << line << '\n';
    }
    info.flush();

    LiveResult live;
    auto failure =
        runLiveLoop(options, plan, *module, *input, *window, outputs.frames.get(), info, live);
    module->callValue(ffgl::kDeinitialise, 0);
    if (!failure && target && !outputs.staged.commit(error)) {
        failure = RenderFailure{kExitUsage, error};
    }
    if (failure) {
        outputs.frames.reset();
        outputs.staged.discard();
    }
    printLiveStats(live.stats, live.seconds, live.measuredSeconds, info);
    if (!failure && target) {
        info << "wrote " << live.recorded << " frames of " << plan.width << "x" << plan.height
             << " at " << plan.fps << " fps to " << target->path;
        if (!outputs.encoding.empty()) {
            info << " (" << outputs.encoding << ")";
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
        info.flush();
        return fail(failure->status, failure->message);
    }
    return kExitOk;
}

} // namespace host
