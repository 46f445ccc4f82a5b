/*
 * Recovers the performer's mask from the outside, by having the plugin draw the same input twice
 * under settings that reveal it. Creation resolves the parameter names and values once and sets up
 * a float framebuffer. Each capture saves the instance's current values, applies the revealing
 * ones, draws with Negative on and then off, puts the saved values back and passes both pictures
 * to the recovery step.
 */
#include "host/render/mask/mask_probe.h"

#include "effects/mosaic/mosaic_params.h"
#include "host/plugin_instance.h"
#include "host/render/mask/mask_recovery.h"
#include "plugin/shell_params.h"

#include <string_view>
#include <utility>

namespace host {
namespace {

using mosaic::Param;

// Every tile shows the performer in the light tone over black, without
// grout lines, stripes or mixing with the source. Sliders are given as host
// values ("=1"), whatever their display shows.
constexpr std::pair<const char*, std::string_view> kRevealingValues[] = {
    {fx::kMixParam.name, "=1"},
    {mosaic::nameOf(Param::Show), "=1"},
    {mosaic::nameOf(Param::WhiteTiles), "=0"},
    {mosaic::nameOf(Param::TileColor), mosaic::nameOf(mosaic::TileColor::Black)},
    {mosaic::nameOf(Param::GridLines), "=0"},
    {mosaic::nameOf(Param::Scanlines), "=0"},
    {mosaic::nameOf(Param::TileSize), "=1"},
    {mosaic::nameOf(Param::Threshold), "=0"},
};

} // namespace

// Answers null with a reason in error if a parameter or value cannot be resolved, so a probe that
// exists has all the settings it needs.
std::unique_ptr<MaskProbe> MaskProbe::create(const ParameterCatalog& catalog, int width, int height,
                                             std::string& error) {
    std::vector<ParameterSetting> revealing;
    for (const auto& [name, value] : kRevealingValues) {
        auto setting = catalog.resolve(name, value, error);
        if (!setting) {
            error = "cannot recover the mask: " + error;
            return nullptr;
        }
        revealing.push_back(*setting);
    }
    auto on = catalog.resolve(mosaic::nameOf(Param::Negative), "on", error);
    auto off = catalog.resolve(mosaic::nameOf(Param::Negative), "off", error);
    if (!on || !off) {
        error = "cannot recover the mask: " + error;
        return nullptr;
    }
    std::unique_ptr<MaskProbe> probe(new MaskProbe(std::move(revealing), *on, *off, width, height));
    // The constructor cannot report a failure, so the framebuffer is checked here, before the
    // probe is handed out.
    if (!probe->target_.complete()) {
        error = "cannot recover the mask: the float framebuffer is incomplete";
        return nullptr;
    }
    return probe;
}

MaskProbe::MaskProbe(std::vector<ParameterSetting> revealing, ParameterSetting negativeOn,
                     ParameterSetting negativeOff, int width, int height)
    : revealing_(std::move(revealing)), negativeOn_(negativeOn), negativeOff_(negativeOff),
      target_({.width = width, .height = height, .format = ColourFormat::Rgba32Float}) {}

// Borrows the live instance: its parameters change during the call and are written back before
// returning, on failure as well. Nothing else should set or draw the instance meanwhile.
std::optional<GreyImage> MaskProbe::capture(const Instance& instance,
                                            const ffgl::FFGLTextureStruct& input,
                                            std::string& error) {
    // Must be read before the first revealing value is set, or the restore would write the probe's
    // own settings back.
    std::vector<ParameterSetting> saved;
    for (const ParameterSetting& setting : revealing_) {
        saved.push_back({setting.index, instance.parameter(setting.index)});
    }
    // One entry covers both Negative settings, as on and off were resolved from the same parameter
    // name.
    saved.push_back({negativeOn_.index, instance.parameter(negativeOn_.index)});

    bool ok = true;
    for (const ParameterSetting& setting : revealing_) {
        // After the first refusal, ok stops further parameters from being set.
        ok = ok && instance.setParameter(setting.index, setting.value) == ffgl::kSuccess;
    }
    if (!ok) {
        error = "the plugin refused a mask parameter";
    }
    std::vector<float> lightWhereBright;
    std::vector<float> lightWhereDark;
    // The && chain skips the remaining draws once something has failed, which keeps the first
    // reason in error.
    ok = ok && drawInto(instance, input, negativeOn_, lightWhereDark, error) &&
         drawInto(instance, input, negativeOff_, lightWhereBright, error);

    // Comes before the check of ok, so a refused parameter or failed draw still leaves the user's
    // values in place. Parameters that were never reached just get their own value again.
    for (const ParameterSetting& setting : saved) {
        instance.setParameter(setting.index, setting.value);
    }
    if (!ok) {
        return std::nullopt;
    }
    return recoverMask(lightWhereDark, lightWhereBright, target_.width(), target_.height());
}

// Draws one of the two pictures; pixels is written only on success. Expects the revealing values
// to be set already, and changes only Negative.
bool MaskProbe::drawInto(const Instance& instance, const ffgl::FFGLTextureStruct& input,
                         ParameterSetting negative, std::vector<float>& pixels,
                         std::string& error) {
    if (instance.setParameter(negative.index, negative.value) != ffgl::kSuccess) {
        error = "the plugin refused a mask parameter";
        return false;
    }
    // Both draws share this target, so the second must not start on the first one's picture.
    target_.clear();
    if (instance.process(input, target_.name()) != ffgl::kSuccess) {
        error = "the plugin failed a mask frame";
        return false;
    }
    pixels = target_.readFloats();
    return true;
}

} // namespace host
