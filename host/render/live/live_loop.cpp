/*
 * Plays an input through the plugin in real time, shows each drawn frame in a window and
 * optionally records it. One loop on a steady clock handles keys, waits until the next output
 * frame is due, fetches the input picture for it and draws; when drawing falls behind, late frames
 * are skipped rather than queued. Key commands change the plugin's parameters, the tempo or the
 * overlay between frames, so their effect shows in the next one drawn. Counts, timings and the
 * final settings are left in the caller's LiveResult.
 */
#include "host/render/live/live_loop.h"

#include "host/gl_helpers.h"
#include "host/image_ops.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/render/input/clip_player.h"
#include "host/render/interrupt.h"
#include "host/render/live/live_keys.h"
#include "host/render/live/live_panel.h"
#include "host/render/live/live_presenter.h"
#include "host/render/live/live_snapshot.h"
#include "host/render/live/live_window.h"
#include "host/render/live/tap_tempo.h"
#include "host/render/mask/mask_probe.h"
#include "host/render/plugin_stage.h"
#include "host/render/run_status.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// How long the overlay shows a change or a message.
constexpr double kMessageSeconds = 3.0;

// Holds the state of one run. It keeps references to what the caller passed in, so those objects
// must outlive it; a null recording means the run is only shown.
class LiveSession {
public:
    LiveSession(const RenderOptions& options, const RenderPlan& plan, const PluginModule& module,
                InputClip& input, LiveWindow& window, FrameSink* recording, std::ostream& info,
                LiveResult& result)
        : options_(options), plan_(plan), module_(module), input_(input), window_(window),
          recording_(recording), info_(info), result_(result),
          catalog_(ParameterCatalog::read(module)), panel_(catalog_), beat_(options.bpm),
          player_(input, plan.fps), drawn_(plan.width, plan.height) {}

    std::optional<RenderFailure> run();

private:
    std::optional<RenderFailure> setUp();
    std::optional<RenderFailure> drawFrame(long long frame, const Image& shown, bool newInput);
    void handle(const LiveCommand& command);
    void showParameter();
    void showMessage(std::vector<std::string> lines);
    void snapshot();
    std::vector<std::string> overlay() const;
    std::string settingsArguments() const;
    // Seconds since start_, which run sets after setUp, so time spent opening the plugin does not
    // make the first frames late.
    double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    const RenderOptions& options_;
    const RenderPlan& plan_;
    const PluginModule& module_;
    InputClip& input_;
    LiveWindow& window_;
    FrameSink* recording_;
    std::ostream& info_;
    LiveResult& result_;

    // Must stay declared before panel_, which is built from it.
    ParameterCatalog catalog_;
    ParameterPanel panel_;
    std::vector<float> defaults_; // by catalog position, before --param
    TapTempo taps_;
    LiveBeat beat_;
    ClipPlayer player_;
    PluginStage stage_;
    std::unique_ptr<LivePresenter> presenter_;
    std::unique_ptr<MaskProbe> probe_;
    // The mask of the last probed frame; empty after the statistics are switched on, so a
    // comparison never spans the time they were off.
    std::optional<GreyImage> previousMask_;
    Image drawn_;       // the last frame, premultiplied, rows top-down
    bool read_ = false; // drawn_ holds the last frame
    // Stays true once the plugin has drawn. Until then there is nothing to snapshot or to repeat
    // in the recording, and drawFrame uploads the input whatever newInput says.
    bool haveFrame_ = false;
    bool quit_ = false;
    bool showStats_ = false;
    bool showHelp_ = false;
    std::vector<std::string> message_;
    double messageUntil_ = -1.0;
    // Start of the current measured span; it has a meaning only while showStats_ is true.
    double statsSince_ = 0.0;
    Clock::time_point start_;
};

std::optional<RenderFailure> LiveSession::setUp() {
    if (auto failure = openStage(options_, plan_, module_, catalog_, stage_, &defaults_)) {
        return failure;
    }
    std::string error;
    presenter_ = LivePresenter::create(error);
    if (!presenter_) {
        return RenderFailure{kExitFailure, error};
    }
    // Without the probe's parameters the analysis just goes uncounted.
    probe_ = MaskProbe::create(catalog_, plan_.width, plan_.height, error);
    // Asks the clip for pictures at the plan's size before the first one is read.
    input_.setOutputSize(plan_.width, plan_.height);
    result_.stats.setStill(input_.isStill());
    return std::nullopt;
}

// Once the loop has started, its exits are breaks rather than returns, so that the timings, the
// settings and the plugin's release below are handled on failure too.
std::optional<RenderFailure> LiveSession::run() {
    if (auto failure = setUp()) {
        return failure;
    }
    start_ = Clock::now();
    std::optional<RenderFailure> failure;
    long long next = 0; // the first output frame not yet drawn or dropped
    for (;;) {
        window_.handleEvents(0.0);
        for (const KeyPress& press : window_.takeKeys()) {
            if (const auto command = commandFor(press)) {
                handle(*command);
            }
        }
        // Tested before the quit conditions so that an interruption wins over them: it sets
        // failure, and a recording is then not finished.
        if (interrupted()) {
            failure = RenderFailure{kExitInterrupted, recording_ != nullptr
                                                          ? "interrupted; nothing written"
                                                          : "interrupted"};
            break;
        }
        if (quit_ || window_.closeRequested() || (plan_.maxFrames && next >= *plan_.maxFrames)) {
            break;
        }
        const double elapsed = now();
        // Frame n is due n / fps seconds after the start: at 25 fps, frame 50 at 2.0 s. The 1e-9
        // added below keeps a product that rounds to just under a whole number from picking the
        // frame before.
        const double due = static_cast<double>(next) / plan_.fps;
        if (elapsed < due) {
            window_.handleEvents(due - elapsed);
            // Starts the loop over instead of drawing, so keys, a closed window or an interruption
            // that came during the wait are dealt with first.
            continue;
        }
        // The latest frame whose time has come; those before it are dropped.
        long long frame =
            std::max(next, static_cast<long long>(std::floor(elapsed * plan_.fps + 1e-9)));
        // A late loop must not run past the limit: with maxFrames 100 and the clock at frame 104,
        // frame 99 is drawn. The check above ensures that next is at most 99 here, so frame cannot
        // fall below it.
        if (plan_.maxFrames) {
            frame = std::min(frame, *plan_.maxFrames - 1);
        }
        std::string error;
        const Image* shown = nullptr;
        // Compared after the fetch: when several output frames fall on one input picture the
        // position stays put, and drawFrame can skip the upload.
        const long long before = player_.inputFrame();
        const ReadStatus status = player_.frameAt(frame, shown, error);
        if (status == ReadStatus::Failed) {
            failure = RenderFailure{kExitUsage, error};
            break;
        }
        // The input running out is a normal end: failure stays empty and the recording is
        // finished.
        if (status == ReadStatus::End) {
            break;
        }
        // With next at 10, 30 fps and 0.5 s elapsed, frame is 15: frames 10 to 14 count as five
        // dropped, and a recording gets frame 9 five more times before 15 is drawn.
        if (frame > next) {
            result_.stats.dropped(frame - next);
            // The recording keeps the input's time: the last frame stands in.
            for (long long k = next; k < frame && recording_ != nullptr && haveFrame_; ++k) {
                // drawn_ is current here, because with a recording each drawFrame reads its frame
                // back.
                if (!recording_->write(rowsOf(drawn_), error)) {
                    failure = RenderFailure{kExitUsage, error};
                    break;
                }
                ++result_.recorded;
            }
            // The break above leaves only the filling loop, so the outer one is left here.
            if (failure) {
                break;
            }
        }
        if (auto drawFailure = drawFrame(frame, *shown, player_.inputFrame() != before)) {
            failure = drawFailure;
            break;
        }
        next = frame + 1;
    }
    result_.seconds = now();
    // Closes a span still open at the end, as ToggleStats would. Statistics shown from 10 to 25 s
    // and from 40 s until an end at 50 s make 25 measured seconds.
    if (showStats_) {
        result_.measuredSeconds += result_.seconds - statsSince_;
    }
    // Reads the parameters from the plugin, so it has to come before the release.
    result_.settings = settingsArguments();
    stage_.instance->release();
    if (!failure && recording_ != nullptr) {
        std::string error;
        if (result_.stats.framesDrawn() == 0) {
            failure = RenderFailure{kExitUsage, "the input gave no frame to render"};
        } else if (!recording_->finish(error)) {
            failure = RenderFailure{kExitUsage, error};
        }
    }
    return failure;
}

// Draws one output frame: uploads the input if needed, runs the plugin, shows the result, then
// records it and probes the mask. A failure here ends the run.
std::optional<RenderFailure> LiveSession::drawFrame(long long frame, const Image& shown,
                                                    bool newInput) {
    if (newInput || !haveFrame_) {
        stage_.upload->upload(shown, *stage_.texture);
    }
    // The beat follows the frame's own time rather than the moment of drawing, so a late draw does
    // not shift its phase. Taps are stamped with now(), which counts from the same zero.
    const double media = static_cast<double>(frame) / plan_.fps;
    stage_.instance->setBeat(static_cast<float>(beat_.bpm()), beat_.phaseAt(media));
    stage_.target->clear(0.0f, 0.0f, 0.0f, 0.0f);
    // Times the process call alone, without the upload, the window or the readback.
    const auto before = Clock::now();
    const ffgl::FFUInt32 processed =
        stage_.instance->process(stage_.texture->record(), stage_.target->name());
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    if (processed != ffgl::kSuccess) {
        return RenderFailure{kExitFailure, "the plugin failed frame " + std::to_string(frame)};
    }
    result_.stats.drawn(now(), millis);
    haveFrame_ = true;
    // The target has moved on, so the copy in drawn_ is out of date until the next readback.
    read_ = false;
    presenter_->show(stage_.target->name(), plan_.width, plan_.height, window_.drawableWidth(),
                     window_.drawableHeight(), overlay());
    window_.present();
    std::string error;
    if (recording_ != nullptr) {
        const FrameRows rows = stage_.readback->read(*stage_.target);
        if (rows.top == nullptr) {
            return RenderFailure{kExitFailure, "cannot read back frame " + std::to_string(frame)};
        }
        // Kept so that a snapshot, or the filler for dropped frames, need not read the target
        // again.
        copyInto(rows, drawn_);
        read_ = true;
        if (!recording_->write(rows, error)) {
            return RenderFailure{kExitUsage, error};
        }
        ++result_.recorded;
    }
    // The analysis is watched only while its rate is shown: recovering the
    // mask costs the plugin two more frames.
    if (showStats_ && probe_) {
        auto mask = probe_->capture(*stage_.instance, stage_.texture->record(), error);
        if (!mask) {
            return RenderFailure{kExitFailure, error};
        }
        // A result is counted when the mask differs from the one before; the first mask after
        // switching on has nothing to be compared with.
        if (previousMask_ && previousMask_->values != mask->values) {
            result_.stats.analysisResult(now());
        }
        // One value of at least 128 is enough for the mask to count as shown; a mask that peaks at
        // 127 does not.
        result_.stats.maskShown(std::any_of(mask->values.begin(), mask->values.end(),
                                            [](std::uint8_t value) { return value >= 128; }));
        previousMask_ = std::move(*mask);
    }
    return std::nullopt;
}

void LiveSession::handle(const LiveCommand& command) {
    switch (command.action) {
    case LiveAction::SelectPrevious:
    case LiveAction::SelectNext:
        panel_.select(command.action == LiveAction::SelectNext ? 1 : -1);
        showParameter();
        return;
    case LiveAction::Step:
    case LiveAction::Toggle: {
        if (panel_.empty()) {
            return;
        }
        const ParameterInfo& info = panel_.selected();
        // The plugin holds the parameter's value, so each step starts from what it reports rather
        // than from a copy here.
        const float current = stage_.instance->parameter(info.index);
        const auto value = command.action == LiveAction::Step
                               ? steppedValue(info, current, command.steps)
                               : toggledValue(info, current);
        // Empty when the key does not change this parameter; its line is shown all the same.
        if (value) {
            stage_.instance->setParameter(info.index, *value);
        }
        showParameter();
        return;
    }
    case LiveAction::TapTempo:
        // Without a tempo from the taps the current one stays. A tap result of 127.26 becomes
        // 127.3.
        if (const auto bpm = taps_.tap(now())) {
            // Tenths, so the printed --bpm gives the same tempo.
            beat_.setBpm(std::round(*bpm * 10.0) / 10.0);
        }
        // Done on each tap, even one that gives no tempo, so a single tap can shift the beat.
        beat_.alignBeatAt(now());
        {
            char text[48];
            std::snprintf(text, sizeof text, "tempo %.1f bpm", beat_.bpm());
            info_ << text << std::endl;
            showMessage({text});
        }
        return;
    case LiveAction::Snapshot:
        snapshot();
        return;
    case LiveAction::ToggleStats:
        if (showStats_) {
            result_.measuredSeconds += now() - statsSince_;
        } else {
            statsSince_ = now();
            // Once true it stays true; without a probe it is not set, as no mask can be watched.
            result_.statsMeasured = result_.statsMeasured || probe_ != nullptr;
            previousMask_.reset();
        }
        showStats_ = !showStats_;
        return;
    case LiveAction::ToggleHelp:
        showHelp_ = !showHelp_;
        return;
    case LiveAction::Quit:
        quit_ = true;
        return;
    }
}

void LiveSession::showParameter() {
    if (panel_.empty()) {
        return;
    }
    const ParameterInfo& info = panel_.selected();
    // The name as the host lists it and the value as a host's panel shows
    // it beside: the plugin's text (code 7), toggles and options by name.
    const std::string line = panelLine(info, stage_.instance->parameter(info.index),
                                       stage_.instance->parameterDisplay(info.index));
    info_ << line << std::endl;
    // Positions count from zero, so position 0 of 12 reads "parameter 1 of 12".
    showMessage({line, "parameter " + std::to_string(panel_.position() + 1) + " of " +
                           std::to_string(panel_.size())});
}

// Replaces the message being shown and restarts its time: one set at 10 s is shown until 13 s.
void LiveSession::showMessage(std::vector<std::string> lines) {
    message_ = std::move(lines);
    messageUntil_ = now() + kMessageSeconds;
}

// Saves the last drawn frame to the current directory. While recording, the frame has already been
// read back; otherwise it is read on demand, which spares other frames the cost.
void LiveSession::snapshot() {
    if (!haveFrame_) {
        return;
    }
    std::string error;
    if (!read_) {
        const FrameRows rows = stage_.readback->read(*stage_.target);
        if (rows.top == nullptr) {
            info_ << "snapshot failed: cannot read back the frame" << std::endl;
            return;
        }
        copyInto(rows, drawn_);
        read_ = true;
    }
    const auto path = saveSnapshot(drawn_, ".", error);
    const std::string line = path ? "saved " + *path : "snapshot failed: " + error;
    info_ << line << std::endl;
    showMessage({line});
}

// Builds the text afresh for each drawn frame: the message while it lasts, then the statistics,
// then the help.
std::vector<std::string> LiveSession::overlay() const {
    std::vector<std::string> lines;
    if (now() < messageUntil_) {
        lines = message_;
    }
    if (showStats_) {
        for (std::string& line : result_.stats.overlayLines(now(), beat_.bpm())) {
            lines.push_back(std::move(line));
        }
    }
    if (showHelp_) {
        // The font is proportional: "keys: what" instead of columns.
        for (const std::string& line : keyHelpLines()) {
            // Two spaces in a row end the keys: "Up, Down   select" has its gap at 8 and its text
            // at 11, and becomes "Up, Down: select". A line without such a gap is kept whole.
            const auto gap = line.find("  ");
            const auto what = line.find_first_not_of(' ', gap);
            lines.push_back(gap == std::string::npos || what == std::string::npos
                                ? line
                                : line.substr(0, gap) + ": " + line.substr(what));
        }
    }
    return lines;
}

// Gives the arguments that bring back the current look. Since defaults_ dates from before --param,
// a value given that way and left alone is printed again.
std::string LiveSession::settingsArguments() const {
    std::string arguments;
    const std::vector<ParameterInfo>& parameters = catalog_.parameters();
    // The index serves both lists, as defaults_ follows the catalog's order.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ParameterInfo& info = parameters[i];
        const float value = stage_.instance->parameter(info.index);
        if (!isTunable(info) || value == defaults_[i]) {
            continue;
        }
        // Appended piece by piece: GCC 12 at -O3 warns of an overlap
        // (falsely) in a sum of temporary strings here.
        arguments += arguments.empty() ? "--param " : " --param ";
        arguments +=
            shellQuoted(std::string(info.desc.name) + "=" + parameterValueText(info, value));
    }
    // A default-made RenderOptions supplies the usual tempo, which needs no argument.
    if (beat_.bpm() != RenderOptions{}.bpm) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", beat_.bpm());
        arguments += arguments.empty() ? "--bpm " : " --bpm ";
        arguments += text;
    }
    return arguments;
}

} // namespace

// The session lives for this call alone. If setting up fails, the timings and settings in result
// stay as the caller passed them.
std::optional<RenderFailure> runLiveLoop(const RenderOptions& options, const RenderPlan& plan,
                                         const PluginModule& module, InputClip& input,
                                         LiveWindow& window, FrameSink* recording,
                                         std::ostream& info, LiveResult& result) {
    LiveSession session(options, plan, module, input, window, recording, info, result);
    return session.run();
}

} // namespace host
