/*
 * Builds what a run draws with, in an order that matters. createInstance makes the plugin
 * instance, records its untouched parameter values, and only then applies --param; openStage
 * follows with the texture, framebuffer and transfer buffers at the plan's size. An empty optional
 * means success, and a RenderFailure carries the exit code: kExitUsage for a --param that does not
 * resolve, kExitFailure for the rest.
 */
#include "host/render/plugin_stage.h"

#include "host/parameter_display.h"

#include <string>

namespace host {
namespace {

// Resolves the whole list before anything is set, so one bad assignment leaves the instance's
// parameters untouched. Order is kept, and a parameter named twice is set twice.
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

std::optional<RenderFailure> createInstance(const RenderOptions& options, const RenderPlan& plan,
                                            const PluginModule& module,
                                            const ParameterCatalog& catalog, PluginStage& stage,
                                            std::vector<float>* defaults) {
    std::string error;
    stage.instance = Instance::create(module, plan.width, plan.height, error);
    if (!stage.instance) {
        return RenderFailure{kExitFailure, error};
    }
    if (defaults != nullptr) {
        // Must run before the settings below, or the values would no longer be the defaults. They
        // are appended in catalog order, not at the parameter's index.
        for (const ParameterInfo& info : catalog.parameters()) {
            defaults->push_back(stage.instance->parameter(info.index));
        }
    }
    // --param takes values as the instance displays them.
    ParameterCatalog shown = catalog;
    // The display scales go into a copy because the caller's catalog is const, and they must be
    // there before resolving, since a value such as "130 px" is read against them.
    readDisplayScales(*stage.instance, shown);
    const auto settings = resolveParameters(options, shown, error);
    if (!settings) {
        return RenderFailure{kExitUsage, error};
    }
    for (const ParameterSetting& setting : *settings) {
        if (stage.instance->setParameter(setting.index, setting.value) != ffgl::kSuccess) {
            return RenderFailure{kExitFailure,
                                 "the plugin refused parameter " + std::to_string(setting.index)};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<RenderFailure> openStage(const RenderOptions& options, const RenderPlan& plan,
                                       const PluginModule& module, const ParameterCatalog& catalog,
                                       PluginStage& stage, std::vector<float>* defaults,
                                       int readbackBuffers) {
    if (auto failure = createInstance(options, plan, module, catalog, stage, defaults)) {
        return failure;
    }
    // Starts as zeroed RGBA8, 8294400 bytes at 1920x1080. The cast comes first so that the whole
    // product is computed in size_t.
    stage.texture = std::make_unique<HostTexture>(
        std::vector<std::uint8_t>(static_cast<std::size_t>(plan.width) * plan.height * 4),
        TextureLayout{.width = plan.width, .height = plan.height});
    stage.target = std::make_unique<HostFramebuffer>(
        FramebufferDesc{.width = plan.width, .height = plan.height});
    stage.upload = std::make_unique<FrameUpload>(plan.width, plan.height);
    stage.readback = std::make_unique<FrameReadback>(plan.width, plan.height, readbackBuffers);
    if (!stage.target->complete()) {
        return RenderFailure{kExitFailure, "the host framebuffer is incomplete"};
    }
    return std::nullopt;
}

} // namespace host
