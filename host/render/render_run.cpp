#include "host/render/render_run.h"

#include "host/gl_context.h"
#include "host/log_capture.h"
#include "host/plugin_module.h"
#include "host/render/file_run/progress_report.h"
#include "host/render/file_run/render_loop.h"
#include "host/render/file_run/run_summary.h"
#include "host/render/input/live_input.h"
#include "host/render/input/png_still.h"
#include "host/render/interrupt.h"
#include "host/render/live/live_run.h"
#include "host/render/output/output_target.h"
#include "host/render/output/render_outputs.h"
#include "host/render/render_plan.h"

#include <ostream>
#include <sstream>

namespace host {
namespace {

std::string destinationOf(const OutputTarget& target) {
    if (target.kind == OutputKind::PngFrames) {
        return (std::filesystem::path(target.path) / target.frameName.nameOf(0)).generic_string() +
               " onwards";
    }
    if (target.kind == OutputKind::SinglePng) {
        return target.path + " (the last frame)";
    }
    if (target.kind == OutputKind::VirtualCamera) {
        return "virtual camera " + target.path;
    }
    return target.path;
}

InputFacts factsOf(const InputClip& clip) {
    return {clip.width(),    clip.height(),  clip.frameRate(),
            clip.duration(), clip.isStill(), clip.isLive()};
}

} // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err, bool terminal) {
    if (options.window) {
        return runLive(options, out, err);
    }
    std::ostringstream discarded;
    std::ostream& info = options.quiet ? discarded : out;
    auto fail = [&](int status, const std::string& message) {
        err << "quillo-render: " << message << '\n';
        return status;
    };

    std::string error;
    const auto target = classifyOutput(options.output, error);
    if (!target) {
        return fail(kExitUsage, error);
    }
    auto input = openRenderInput(options, error);
    if (!input) {
        return fail(kExitUsage, error);
    }
    RenderPlan plan = planRender(options, factsOf(*input), target->kind);
    RenderOutputs outputs;
    if (!outputs.open(options, *target, plan, error)) {
        return fail(kExitUsage, error);
    }
    for (const std::string& note : plan.notes) {
        info << "note: " << note << '\n';
    }

    auto context = GlContext::create(error);
    if (!context) {
        return fail(kExitFailure, "no OpenGL 4.1 context: " + error);
    }
    auto module = PluginModule::load(options.modulePath, error);
    if (!module) {
        return fail(kExitFailure, error);
    }
    // Hosts hand over the log callback right after loading the library.
    module->setLogCallback(LogCapture::callback());
    catchInterrupts();

    ProgressReport progress(info, terminal, plan.expectedFrames);
    LoopResult loop;
    auto failure = renderClip(options, plan, *module, *input, outputs,
                              options.quiet ? nullptr : &progress, loop);
    module->callValue(ffgl::kDeinitialise, 0);
    if (!failure && !outputs.staged.commit(error)) {
        failure = RenderFailure{kExitUsage, error};
    }
    if (failure) {
        outputs.frames.reset();
        outputs.staged.discard();
        // Every line the plugin logged, so a failed run can be understood.
        for (const std::string& line : LogCapture::take()) {
            info << "plugin log: " << line << '\n';
        }
        return fail(failure->status, failure->message);
    }
    RunSummary summary;
    summary.frames = loop.frames;
    summary.width = plan.width;
    summary.height = plan.height;
    summary.fps = plan.fps;
    summary.destination = destinationOf(*target);
    summary.encoding = outputs.encoding;
    summary.processMillis = std::move(loop.processMillis);
    summary.maskChanges = loop.maskChanges;
    summary.pluginLog = LogCapture::take();
    // Frame n is due at n / fps, so a run that kept pace lasts (frames - 1) / fps.
    constexpr double kBehind = 0.95;
    if (!options.fast && !plan.live && loop.frames > 1 && loop.seconds > 0.0) {
        const double reached = static_cast<double>(loop.frames - 1) / loop.seconds;
        if (reached < plan.fps * kBehind) {
            summary.fellBehindFps = reached;
        }
    }
    printSummary(summary, info);
    // A live run keeps the source's time whatever the drawing reached.
    if (loop.repeated > 0) {
        info << "note: " << loop.repeated << " of the " << loop.frames
             << " frames repeat the one before: drawing fell behind the live input\n";
    }
    return kExitOk;
}

} // namespace host
