#include "host/render/run_setup.h"

#include "host/log_capture.h"
#include "host/render/input/live_input.h"
#include "host/render/interrupt.h"
#include "host/render/output/output_checks.h"

#include <iostream>
#include <unistd.h>

namespace host {

int RunMessages::fail(int status, const std::string& message) {
    err_ << "quillo-render: " << message << '\n';
    return status;
}

void RunMessages::warn(const std::string& message) {
    err_ << "quillo-render: " << message << '\n';
}

bool RunMessages::askToOverwrite(const std::string& file) {
    err_ << "File '" << file << "' already exists. Overwrite? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        err_ << '\n';
        return false;
    }
    const auto first = answer.find_first_not_of(" \t");
    return first != std::string::npos && (answer[first] == 'y' || answer[first] == 'Y');
}

namespace {

// -y, -n, or a question when someone is at a terminal to answer it.
OverwriteRule overwriteRule(const RenderOptions& options, RunMessages& messages) {
    OverwriteRule rule{options.overwrite, options.neverOverwrite, {}};
    if (::isatty(STDIN_FILENO) == 1) {
        rule.ask = [&messages](const std::string& file) { return messages.askToOverwrite(file); };
    }
    return rule;
}

bool openRun(const RenderOptions& options, RunMessages& messages, RunSetup& setup,
             std::string& error) {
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
    const std::string inputFile = classifyLiveInput(options.input) ? "" : options.input;
    std::vector<ReplacedFiles> replaced;
    if (!checkOutputs(options, setup.target, inputFile, overwriteRule(options, messages), replaced,
                      error)) {
        return false;
    }
    // From the first write on, a signal ends the run with its files removed.
    catchInterrupts();
    return !setup.target || setup.outputs.open(options, *setup.target, setup.plan, replaced, error);
}

} // namespace

bool prepareRun(const RenderOptions& options, RunMessages& messages, RunSetup& setup) {
    std::string error;
    if (!openRun(options, messages, setup, error)) {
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
    }
    return module;
}

void settleOutputs(RunSetup& setup, std::optional<RenderFailure>& failure) {
    std::string error;
    if (!failure && setup.target && !setup.outputs.staged.commit(error)) {
        failure = RenderFailure{kExitUsage, error};
    }
    if (failure) {
        // Name the files the user asked for, not their temporaries.
        failure->message = setup.outputs.staged.userPaths(failure->message);
        setup.outputs.frames.reset();
        setup.outputs.staged.discard();
    }
}

} // namespace host
