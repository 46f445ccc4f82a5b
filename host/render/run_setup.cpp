#include "host/render/run_setup.h"

#include "host/log_capture.h"
#include "host/render/input/live_input.h"
#include "host/render/interrupt.h"

namespace host {

int RunMessages::fail(int status, const std::string& message) {
    err_ << "quillo-render: " << message << '\n';
    return status;
}

void RunMessages::warn(const std::string& message) {
    err_ << "quillo-render: " << message << '\n';
}

namespace {

bool openRun(const RenderOptions& options, RunSetup& setup, std::string& error) {
    if (!options.window || !options.output.empty()) {
        setup.target = classifyOutput(options.output, error);
        if (!setup.target) {
            return false;
        }
    }
    // A camera or filter graph as the files are: the run plays what comes.
    setup.input = openRenderInput(options, error);
    if (!setup.input) {
        return false;
    }
    const InputClip& input = *setup.input;
    const InputFacts facts{input.width(),    input.height(),  input.frameRate(),
                           input.duration(), input.isStill(), input.isLive()};
    // Without a recording no output shape is imposed on the size.
    setup.plan =
        planRender(options, facts, setup.target ? setup.target->kind : OutputKind::PngFrames);
    return !setup.target || setup.outputs.open(options, *setup.target, setup.plan, error);
}

} // namespace

bool prepareRun(const RenderOptions& options, RunMessages& messages, RunSetup& setup) {
    std::string error;
    if (!openRun(options, setup, error)) {
        messages.fail(kExitUsage, error);
        return false;
    }
    for (const std::string& note : setup.plan.notes) {
        messages.info() << "note: " << note << '\n';
    }
    return true;
}

std::unique_ptr<PluginModule> loadPlugin(const RenderOptions& options, std::string& error) {
    auto module = PluginModule::load(options.modulePath, error);
    if (module) {
        // Hosts hand over the log callback right after loading the library.
        module->setLogCallback(LogCapture::callback());
        catchInterrupts();
    }
    return module;
}

void settleOutputs(RunSetup& setup, std::optional<RenderFailure>& failure) {
    std::string error;
    if (!failure && setup.target && !setup.outputs.staged.commit(error)) {
        failure = RenderFailure{kExitUsage, error};
    }
    if (failure) {
        setup.outputs.frames.reset();
        setup.outputs.staged.discard();
    }
}

} // namespace host
