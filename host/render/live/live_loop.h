// The frames of a live run: the input played by its own clock into the
// window (output frames that fall due while the last one is still being
// drawn are dropped, never queued), keys tuning the plugin between frames,
// and each drawn frame also handed to the recording when there is one.
#pragma once

#include "host/render/input/frame_source.h"
#include "host/render/live/live_stats.h"
#include "host/render/output/frame_sink.h"
#include "host/render/render_args.h"
#include "host/render/render_plan.h"
#include "host/render/run_status.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace host {

class LiveWindow;
class PluginModule;

struct LiveResult {
    LiveStats stats;
    double seconds = 0.0;
    long long recorded = 0; // frames written to the recording
    // --param (and --bpm) options giving the settings the run ended with.
    std::string settings;
    bool statsMeasured = false; // the analysis was watched for part of the run
    double measuredSeconds = 0.0;
};

// The window's context must be current and the module loaded. recording may
// be null. Lines for the user (parameter changes, snapshots) go to info.
// Ends when the input does, at --frames or --seconds, or when the window is
// closed or quit; Ctrl-C answers kExitInterrupted. result is filled in
// either way once the instance existed.
std::optional<RenderFailure> runLiveLoop(const RenderOptions& options, const RenderPlan& plan,
                                         const PluginModule& module, InputClip& input,
                                         LiveWindow& window, FrameSink* recording,
                                         std::ostream& info, LiveResult& result);

} // namespace host
