// What a render to files and a live run both do before they draw and after:
// where their lines go; the output, input, plan and outputs they draw with;
// the plugin module loaded; the outputs kept or removed at the end.
#pragma once

#include "host/plugin_module.h"
#include "host/render/input/frame_source.h"
#include "host/render/output/output_target.h"
#include "host/render/output/render_outputs.h"
#include "host/render/render_args.h"
#include "host/render/render_plan.h"
#include "host/render/run_status.h"

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace host {

// Notes, progress and summaries go to info: out, or nowhere with --quiet.
// Failures go to err as single "quillo-render: ..." lines.
class RunMessages {
public:
    RunMessages(const RenderOptions& options, std::ostream& out, std::ostream& err)
        : info_(options.quiet ? discarded_ : out), err_(err) {}

    std::ostream& info() { return info_; }
    // A "quillo-render: ..." line on err about a run that still succeeds.
    void warn(const std::string& message);
    // Reports message; answers status, for the caller to return.
    int fail(int status, const std::string& message);
    // "File 'x' already exists. Overwrite? [y/N] " on err, answered on stdin;
    // true for an answer starting with y. Asked even with --quiet.
    bool askToOverwrite(const std::string& file);

private:
    std::ostringstream discarded_;
    std::ostream& info_;
    std::ostream& err_;
};

struct RunSetup {
    std::optional<OutputTarget> target; // empty: a window without -o
    std::unique_ptr<InputClip> input;
    RenderPlan plan;
    RenderOutputs outputs; // nothing open without a target
};

// Classifies the output, opens the input, plans the run, checks the outputs
// against the input, each other and what is in their place (asking on a
// terminal), opens them and tells the plan's notes; Ctrl-C, SIGTERM and
// SIGHUP are caught from the first write on. False once it has reported why:
// each reason is the user's to fix, so the run ends with kExitUsage.
bool prepareRun(const RenderOptions& options, RunMessages& messages, RunSetup& setup);

// The module at options.modulePath with the log captured. Null with a
// one-line reason.
std::unique_ptr<PluginModule> loadPlugin(const RenderOptions& options, std::string& error);

// Moves what the run wrote into place, or after a failure (one the commit
// itself may set) removes it.
void settleOutputs(RunSetup& setup, std::optional<RenderFailure>& failure);

} // namespace host
