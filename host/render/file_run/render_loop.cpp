#include "host/render/file_run/render_loop.h"

#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/render/beat_clock.h"
#include "host/render/input/clip_player.h"
#include "host/render/interrupt.h"
#include "host/render/mask/mask_recorder.h"
#include "host/render/output/contact_sheet.h"
#include "host/render/output/queued_sink.h"
#include "host/render/output/sheet_picker.h"
#include "host/render/plugin_stage.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {
namespace {

constexpr int kSheetFrames = 12;
// Frames handed to the writer's thread and not yet written: the one it
// converts and encodes while the next is drawn, and one more to even out
// a slow frame. The read-back takes one buffer more, for the frame drawn.
constexpr std::size_t kQueuedFrames = 2;
// How long a still's first frame waits for the analysis, in wall time and in
// frames fed, and the pause between those frames.
constexpr double kAnalysisWaitSeconds = 5.0;
constexpr int kAnalysisWaitFrames = 500;
constexpr auto kAnalysisWaitPause = std::chrono::milliseconds(5);
// A recovered mask value the analysis counts as the performer.
constexpr std::uint8_t kPersonValue = 128;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One render of the clip, frame by frame, in the steps run() names.
class ClipRender {
public:
    ClipRender(const RenderOptions& options, const RenderPlan& plan, RenderOutputs& outputs,
               ProgressReport* progress, LoopResult& result)
        : options_(options), plan_(plan), outputs_(outputs), progress_(progress), result_(result) {}

    std::optional<RenderFailure> run(const PluginModule& module, InputClip& input);

private:
    std::optional<RenderFailure> setUp(const PluginModule& module, InputClip& input);
    std::optional<RenderFailure> awaitAnalysis();
    std::optional<RenderFailure> playFrames();
    std::optional<RenderFailure> repeatMissedSlots();
    void upload(const Image& shown);
    std::optional<RenderFailure> drawFrame();
    std::optional<RenderFailure> hand();
    void offerToSheet();
    std::optional<RenderFailure> finish();
    std::optional<RenderFailure> writeSheet();

    const RenderOptions& options_;
    const RenderPlan& plan_;
    RenderOutputs& outputs_;
    ProgressReport* progress_;
    LoopResult& result_;

    PluginStage stage_;
    std::optional<MaskRecorder> masks_;
    std::unique_ptr<MaskProbe> analysisWatch_; // a still's: waits for the first result
    std::optional<ClipPlayer> player_;
    std::optional<SheetPicker> sheet_;
    // After stage_, so that it is gone before the read-back buffers it reads.
    std::unique_ptr<QueuedSink> writer_;
    FrameRows drawn_;         // the last frame drawn, where the read-back left it
    long long uploaded_ = -1; // the input frame in the texture
    long long frame_ = 0;     // the output frame at hand
    Clock::time_point start_;
};

std::optional<RenderFailure> ClipRender::run(const PluginModule& module, InputClip& input) {
    if (auto failure = setUp(module, input)) {
        return failure;
    }
    if (auto failure = awaitAnalysis()) {
        return failure;
    }
    if (auto failure = playFrames()) {
        return failure;
    }
    return finish();
}

std::optional<RenderFailure> ClipRender::setUp(const PluginModule& module, InputClip& input) {
    const ParameterCatalog catalog = ParameterCatalog::read(module);
    if (auto failure = openStage(options_, plan_, module, catalog, stage_, nullptr,
                                 static_cast<int>(kQueuedFrames) + 1)) {
        return failure;
    }
    writer_ = std::make_unique<QueuedSink>(*outputs_.frames, kQueuedFrames);
    const int width = plan_.width;
    const int height = plan_.height;
    if (!outputs_.maskDirectory.empty()) {
        std::string error;
        auto probe = MaskProbe::create(catalog, width, height, error);
        if (!probe) {
            return RenderFailure{kExitFailure, error};
        }
        masks_.emplace(std::move(probe), outputs_.maskDirectory);
    }
    // Without the probe (a size too large for its float framebuffer) the
    // still is drawn without waiting, as before.
    if (input.isStill() && !plan_.live) {
        std::string error;
        analysisWatch_ = MaskProbe::create(catalog, width, height, error);
    }
    input.setOutputSize(width, height);
    player_.emplace(input, plan_.fps);
    if (!outputs_.sheetPath.empty()) {
        sheet_.emplace(plan_.expectedFrames, kSheetFrames);
    }
    return std::nullopt;
}

bool showsPerson(const GreyImage& mask) {
    return std::any_of(mask.values.begin(), mask.values.end(),
                       [](std::uint8_t value) { return value >= kPersonValue; });
}

// A still has one picture to show, and a live host would show it for long
// after the analysis found the performer; a file of a few frames would end
// before. So its first frame is fed to the instance (code 17, the output not
// kept) until the mask it draws with shows the performer, for a bounded time.
std::optional<RenderFailure> ClipRender::awaitAnalysis() {
    if (!analysisWatch_) {
        return std::nullopt;
    }
    std::string error;
    const Image* shown = nullptr;
    const ReadStatus status = player_->frameAt(0, shown, error);
    if (status != ReadStatus::Frame) {
        return std::nullopt; // the first frame's own read says why
    }
    upload(*shown);
    const auto begin = Clock::now();
    for (int fed = 0; fed < kAnalysisWaitFrames && secondsSince(begin) < kAnalysisWaitSeconds;
         ++fed) {
        if (interrupted()) {
            return RenderFailure{kExitInterrupted, "interrupted; nothing written"};
        }
        stage_.instance->setBeat(static_cast<float>(options_.bpm),
                                 barPhaseAt(0, plan_.fps, options_.bpm));
        if (stage_.instance->process(stage_.texture->record(), stage_.target->name()) !=
            ffgl::kSuccess) {
            return RenderFailure{kExitFailure, "the plugin failed frame 0"};
        }
        const auto mask =
            analysisWatch_->capture(*stage_.instance, stage_.texture->record(), error);
        if (!mask) {
            return RenderFailure{kExitFailure, error};
        }
        if (showsPerson(*mask)) {
            result_.analysisWait = secondsSince(begin);
            analysisWatch_.reset();
            return std::nullopt;
        }
        std::this_thread::sleep_for(kAnalysisWaitPause);
    }
    result_.analysisWait = secondsSince(begin);
    result_.analysisMissing = true;
    analysisWatch_.reset();
    return std::nullopt;
}

// Until the input ends, --frames is reached or a live run is interrupted;
// the instance is released once the frames are over.
std::optional<RenderFailure> ClipRender::playFrames() {
    start_ = Clock::now();
    for (frame_ = 0; !plan_.maxFrames || frame_ < *plan_.maxFrames; ++frame_) {
        if (interrupted()) {
            // Ctrl-C is how a live run stops: what was drawn is kept.
            if (plan_.live) {
                break;
            }
            return RenderFailure{kExitInterrupted, "interrupted; nothing written"};
        }
        if (auto failure = repeatMissedSlots()) {
            return failure;
        }
        std::string error;
        const Image* shown = nullptr;
        const ReadStatus status = player_->frameAt(frame_, shown, error);
        if (status == ReadStatus::Failed) {
            return RenderFailure{kExitUsage, error};
        }
        if (status == ReadStatus::End) {
            break;
        }
        upload(*shown);
        if (auto failure = drawFrame()) {
            return failure;
        }
        if (auto failure = hand()) {
            return failure;
        }
    }
    stage_.instance->release();
    return std::nullopt;
}

// A live input does not wait for drawing: the slots whose time passed
// meanwhile repeat the last picture, so the output keeps the source's time
// and the next frame drawn is the newest.
std::optional<RenderFailure> ClipRender::repeatMissedSlots() {
    const auto due = static_cast<long long>(secondsSince(start_) * plan_.fps);
    for (; plan_.live && !options_.fast && frame_ > 0 && frame_ < due &&
           (!plan_.maxFrames || frame_ + 1 < *plan_.maxFrames);
         ++frame_, ++result_.repeated) {
        std::string error;
        if (!writer_->write(drawn_, error)) {
            return RenderFailure{kExitUsage, error};
        }
        offerToSheet();
    }
    return std::nullopt;
}

// The input's picture into the texture when it is a new one.
void ClipRender::upload(const Image& shown) {
    if (plan_.live && frame_ == 0) {
        start_ = Clock::now(); // the source's clock starts with its first frame
    }
    if (player_->inputFrame() != uploaded_) {
        stage_.upload->upload(shown, *stage_.texture);
        uploaded_ = player_->inputFrame();
    }
}

// The plugin's frame, at its time unless --fast, into drawn_.
std::optional<RenderFailure> ClipRender::drawFrame() {
    if (!options_.fast) {
        std::this_thread::sleep_until(
            start_ + std::chrono::duration<double>(static_cast<double>(frame_) / plan_.fps));
    }
    stage_.instance->setBeat(static_cast<float>(options_.bpm),
                             barPhaseAt(frame_, plan_.fps, options_.bpm));
    stage_.target->clear(0.0f, 0.0f, 0.0f, 0.0f);
    const auto before = Clock::now();
    const ffgl::FFUInt32 processed =
        stage_.instance->process(stage_.texture->record(), stage_.target->name());
    result_.processMillis.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    if (processed != ffgl::kSuccess) {
        return RenderFailure{kExitFailure, "the plugin failed frame " + std::to_string(frame_)};
    }
    drawn_ = stage_.readback->read(*stage_.target);
    if (drawn_.top == nullptr) {
        return RenderFailure{kExitFailure, "cannot read back frame " + std::to_string(frame_)};
    }
    return std::nullopt;
}

// The drawn frame to the outputs, its mask, the sheet and the progress.
std::optional<RenderFailure> ClipRender::hand() {
    std::string error;
    if (!writer_->write(drawn_, error)) {
        return RenderFailure{kExitUsage, error};
    }
    // After the user's frame, so that frame keeps the live timing.
    if (masks_) {
        if (auto failure = masks_->record(*stage_.instance, stage_.texture->record(), frame_)) {
            return failure;
        }
    }
    offerToSheet();
    if (progress_ != nullptr) {
        progress_->update(frame_ + 1, secondsSince(start_));
    }
    return std::nullopt;
}

// The frame at hand, copied out of the read-back only when the sheet keeps it.
void ClipRender::offerToSheet() {
    if (sheet_ && sheet_->wants(frame_)) {
        sheet_->offer(frame_, imageOf(drawn_));
    }
}

// What the run counted, and the outputs finished.
std::optional<RenderFailure> ClipRender::finish() {
    result_.frames = frame_;
    result_.seconds = secondsSince(start_);
    if (progress_ != nullptr) {
        progress_->finish(frame_, secondsSince(start_));
    }
    if (frame_ == 0) {
        return RenderFailure{kExitUsage, "the input gave no frame to render"};
    }
    if (masks_) {
        result_.maskChanges = masks_->changes();
    }
    std::string error;
    if (!writer_->finish(error)) {
        return RenderFailure{kExitUsage, error};
    }
    return writeSheet();
}

std::optional<RenderFailure> ClipRender::writeSheet() {
    if (!sheet_) {
        return std::nullopt;
    }
    std::vector<Image> frames = sheet_->take(frame_ - 1, imageOf(drawn_));
    for (Image& image : frames) {
        image = unpremultiplyAlpha(image);
    }
    std::string error;
    if (!savePng(outputs_.sheetPath, buildContactSheet(frames, ContactSheetLayout{}), error)) {
        return RenderFailure{kExitUsage, error};
    }
    return std::nullopt;
}

} // namespace

std::optional<RenderFailure> renderClip(const RenderOptions& options, const RenderPlan& plan,
                                        const PluginModule& module, InputClip& input,
                                        RenderOutputs& outputs, ProgressReport* progress,
                                        LoopResult& result) {
    ClipRender render(options, plan, outputs, progress, result);
    return render.run(module, input);
}

} // namespace host
