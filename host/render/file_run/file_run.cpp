#include "host/render/file_run/file_run.h"

#include "host/gl_context.h"
#include "host/log_capture.h"
#include "host/render/file_run/progress_report.h"
#include "host/render/file_run/render_loop.h"
#include "host/render/file_run/run_summary.h"
#include "host/render/run_setup.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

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
    if (target.kind == OutputKind::Discard) {
        return target.path + " (discarded)";
    }
    return target.path;
}

void printRunSummary(const RenderOptions& options, const RunSetup& setup, LoopResult& loop,
                     std::ostream& info) {
    const RenderPlan& plan = setup.plan;
    RunSummary summary;
    summary.frames = loop.frames;
    summary.width = plan.width;
    summary.height = plan.height;
    summary.fps = plan.fps;
    summary.destination = destinationOf(*setup.target);
    summary.encoding = setup.outputs.encoding;
    summary.processMillis = std::move(loop.processMillis);
    summary.maskChanges = loop.maskChanges;
    summary.pluginLog = LogCapture::take();
    // Frame n is due at n / fps, so a run that kept pace lasts (frames - 1) / fps.
    // A run shorter than a second is mostly its first frames, which build
    // the plugin's programs: it says nothing about the pace.
    constexpr double kBehind = 0.95;
    const bool measurable = static_cast<double>(loop.frames - 1) >= plan.fps;
    if (!options.fast && !plan.live && measurable && loop.seconds > 0.0) {
        const double reached = static_cast<double>(loop.frames - 1) / loop.seconds;
        if (reached < plan.fps * kBehind) {
            summary.fellBehindFps = reached;
        }
    }
    printSummary(summary, info);
    if (loop.analysisMissing) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", loop.analysisWait.value_or(0.0));
        info << "note: the still's first frame was fed to the plugin for " << seconds
             << " s and its person analysis showed no performer; the frames show none\n";
    }
    // A live run keeps the source's time whatever the drawing reached.
    if (loop.repeated > 0) {
        info << "note: " << loop.repeated << " of the " << loop.frames
             << " frames repeat the one before: drawing fell behind the live input\n";
    }
}

} // namespace

int runFileRender(const RenderOptions& options, std::ostream& out, std::ostream& err,
                  bool terminal) {
    RunMessages messages(options, out, err);
    RunSetup setup;
    if (!prepareRun(options, messages, setup)) {
        return kExitUsage;
    }
    std::string error;
    auto context = GlContext::create(error);
    if (!context) {
        return messages.fail(kExitFailure, "no OpenGL 4.1 context: " + error);
    }
    auto module = loadPlugin(options, error);
    if (!module) {
        return messages.fail(kExitFailure, error);
    }

    std::ostream& info = messages.info();
    ProgressReport progress(info, terminal, setup.plan.expectedFrames);
    LoopResult loop;
    auto failure = renderClip(options, setup.plan, *module, *setup.input, setup.outputs,
                              options.quiet ? nullptr : &progress, loop);
    module->callValue(ffgl::kDeinitialise, 0);
    settleOutputs(setup, failure);
    if (failure) {
        progress.abandon();
        // Every line the plugin logged, so a failed run can be understood.
        for (const std::string& line : LogCapture::take()) {
            info << "plugin log: " << line << '\n';
        }
        return messages.fail(failure->status, failure->message);
    }
    printRunSummary(options, setup, loop, info);
    // The output is shorter than the file promised: said even with --quiet.
    if (const auto cut = setup.input->cutShort()) {
        messages.warn(cut->still ? "input picture is cut short or damaged (" + cut->reason +
                                       "): it is rendered as far as it decodes"
                                 : "input ends early at frame " + std::to_string(cut->frames) +
                                       " (" + cut->reason + "): the output has " +
                                       std::to_string(loop.frames) + " frames");
    }
    return kExitOk;
}

} // namespace host
