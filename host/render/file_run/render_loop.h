// The frames of a render: each input frame uploaded, tempo sent, the
// plugin's frame drawn and handed to the outputs, paced like a live host.
#pragma once

#include "host/render/file_run/progress_report.h"
#include "host/render/input/frame_source.h"
#include "host/render/output/render_outputs.h"
#include "host/render/render_args.h"
#include "host/render/render_plan.h"
#include "host/render/run_status.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

class PluginModule;

struct LoopResult {
    long long frames = 0;
    long long repeated = 0; // of frames: a live input's slots missed while drawing
    double seconds = 0.0;   // wall time of the whole loop
    std::vector<double> processMillis;
    std::optional<long long> maskChanges;
    // A still's wait for its first analysis result before frame 0, and
    // whether it ended without one.
    std::optional<double> analysisWait;
    bool analysisMissing = false;
};

// The context must be current and the module loaded.
std::optional<RenderFailure> renderClip(const RenderOptions& options, const RenderPlan& plan,
                                        const PluginModule& module, InputClip& input,
                                        RenderOutputs& outputs, ProgressReport* progress,
                                        LoopResult& result);

} // namespace host
