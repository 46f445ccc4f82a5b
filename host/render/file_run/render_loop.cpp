#include "host/render/file_run/render_loop.h"

#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/render/beat_clock.h"
#include "host/render/input/clip_player.h"
#include "host/render/interrupt.h"
#include "host/render/mask/mask_probe.h"
#include "host/render/output/contact_sheet.h"
#include "host/render/output/sheet_picker.h"
#include "host/render/run_status.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace host {
namespace {

constexpr int kSheetFrames = 12;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<std::vector<ParameterSetting>> resolveParameters(const RenderOptions& options,
                                                               const ParameterCatalog& catalog,
                                                               std::string& error) {
    std::vector<ParameterSetting> settings;
    for (const ParameterAssignment& assignment : options.parameters) {
        auto setting = catalog.resolve(assignment.name, assignment.value, error);
        if (!setting) {
            return std::nullopt;
        }
        settings.push_back(*setting);
    }
    return settings;
}

// Counts the frames whose recovered mask differs from the one before: the
// moments new analysis results reached the drawing.
class MaskRecorder {
public:
    MaskRecorder(std::unique_ptr<MaskProbe> probe, std::string directory)
        : probe_(std::move(probe)), directory_(std::move(directory)) {}

    std::optional<RenderFailure> record(const Instance& instance,
                                        const ffgl::FFGLTextureStruct& input, long long frame) {
        std::string error;
        auto mask = probe_->capture(instance, input, error);
        if (!mask) {
            return RenderFailure{kExitFailure, error};
        }
        const std::string name =
            FrameNamePattern{"mask_", 5, ".png"}.nameOf(static_cast<int>(frame));
        if (!savePng((std::filesystem::path(directory_) / name).string(), *mask, error)) {
            return RenderFailure{kExitUsage, error};
        }
        if (previous_ && previous_->values != mask->values) {
            ++changes_;
        }
        previous_ = std::move(*mask);
        return std::nullopt;
    }

    long long changes() const { return changes_; }

private:
    std::unique_ptr<MaskProbe> probe_;
    std::string directory_;
    std::optional<GreyImage> previous_;
    long long changes_ = 0;
};

} // namespace

std::optional<RenderFailure> renderClip(const RenderOptions& options, const RenderPlan& plan,
                                        const PluginModule& module, InputClip& input,
                                        RenderOutputs& outputs, ProgressReport* progress,
                                        LoopResult& result) {
    std::string error;
    const ParameterCatalog catalog = ParameterCatalog::read(module);
    const auto settings = resolveParameters(options, catalog, error);
    if (!settings) {
        return RenderFailure{kExitUsage, error};
    }
    const int width = plan.width;
    const int height = plan.height;
    // One instance at the output size, as a host makes for a layer.
    auto instance = Instance::create(module, width, height, error);
    if (!instance) {
        return RenderFailure{kExitFailure, error};
    }
    for (const ParameterSetting& setting : *settings) {
        if (instance->setParameter(setting.index, setting.value) != ffgl::kSuccess) {
            return RenderFailure{kExitFailure,
                                 "the plugin refused parameter " + std::to_string(setting.index)};
        }
    }
    const HostTexture texture(
        std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4), width, height);
    const HostFramebuffer target({.width = width, .height = height});
    if (!target.complete()) {
        return RenderFailure{kExitFailure, "the host framebuffer is incomplete"};
    }
    std::optional<MaskRecorder> masks;
    if (!outputs.maskDirectory.empty()) {
        auto probe = MaskProbe::create(catalog, width, height, error);
        if (!probe) {
            return RenderFailure{kExitFailure, error};
        }
        masks.emplace(std::move(probe), outputs.maskDirectory);
    }

    input.setOutputSize(width, height);
    ClipPlayer player(input, plan.fps);
    std::optional<SheetPicker> sheet;
    if (!outputs.sheetPath.empty()) {
        sheet.emplace(plan.expectedFrames, kSheetFrames);
    }
    Image drawn(width, height);
    const Image* shown = nullptr;
    long long uploaded = -1;
    auto start = Clock::now();
    long long frame = 0;
    for (; !plan.maxFrames || frame < *plan.maxFrames; ++frame) {
        if (interrupted()) {
            // Ctrl-C is how a live run stops: what was drawn is kept.
            if (plan.live) {
                break;
            }
            return RenderFailure{kExitInterrupted, "interrupted; nothing written"};
        }
        // A live input does not wait for drawing: the slots whose time
        // passed meanwhile repeat the last picture, so the output keeps the
        // source's time and the next frame drawn is the newest.
        const auto due = static_cast<long long>(secondsSince(start) * plan.fps);
        for (; plan.live && !options.fast && frame > 0 && frame < due &&
               (!plan.maxFrames || frame + 1 < *plan.maxFrames);
             ++frame, ++result.repeated) {
            if (!outputs.frames->write(drawn, error)) {
                return RenderFailure{kExitUsage, error};
            }
            if (sheet) {
                sheet->offer(frame, drawn);
            }
        }
        const ReadStatus status = player.frameAt(frame, shown, error);
        if (status == ReadStatus::Failed) {
            return RenderFailure{kExitUsage, error};
        }
        if (status == ReadStatus::End) {
            break;
        }
        if (plan.live && frame == 0) {
            start = Clock::now(); // the source's clock starts with its first frame
        }
        if (player.inputFrame() != uploaded) {
            texture.replace(flipRows(premultiplyAlpha(*shown).rgba, width, height));
            uploaded = player.inputFrame();
        }
        if (!options.fast) {
            std::this_thread::sleep_until(
                start + std::chrono::duration<double>(static_cast<double>(frame) / plan.fps));
        }
        instance->setBeat(static_cast<float>(options.bpm),
                          barPhaseAt(frame, plan.fps, options.bpm));
        target.clear(0.0f, 0.0f, 0.0f, 0.0f);
        const auto before = Clock::now();
        const ffgl::FFUInt32 processed = instance->process(texture.record(), target.name());
        result.processMillis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (processed != ffgl::kSuccess) {
            return RenderFailure{kExitFailure, "the plugin failed frame " + std::to_string(frame)};
        }
        drawn.rgba = flipRows(target.read(), width, height);
        if (!outputs.frames->write(drawn, error)) {
            return RenderFailure{kExitUsage, error};
        }
        // After the user's frame, so that frame keeps the live timing.
        if (masks) {
            if (auto failure = masks->record(*instance, texture.record(), frame)) {
                return failure;
            }
        }
        if (sheet) {
            sheet->offer(frame, drawn);
        }
        if (progress != nullptr) {
            progress->update(frame + 1, secondsSince(start));
        }
    }
    instance->release();
    result.frames = frame;
    result.seconds = secondsSince(start);
    if (progress != nullptr) {
        progress->finish(frame, secondsSince(start));
    }
    if (frame == 0) {
        return RenderFailure{kExitUsage, "the input gave no frame to render"};
    }
    if (masks) {
        result.maskChanges = masks->changes();
    }
    if (!outputs.frames->finish(error)) {
        return RenderFailure{kExitUsage, error};
    }
    if (sheet) {
        std::vector<Image> frames = sheet->take(frame - 1, drawn);
        for (Image& image : frames) {
            image = unpremultiplyAlpha(image);
        }
        if (!savePng(outputs.sheetPath, buildContactSheet(frames, ContactSheetLayout{}), error)) {
            return RenderFailure{kExitUsage, error};
        }
    }
    return std::nullopt;
}

} // namespace host
