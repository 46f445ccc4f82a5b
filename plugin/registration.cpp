/*
 * Builds one FFGL registration record and returns the registry's answer. Id, name and description
 * come from the look's descriptor; the factory, versions, type and about text are the same for
 * every look.
 */
#include "plugin/registration.h"

#include "ffgl/registry.h"
#include "plugin/fx_plugin.h"

namespace fx {
namespace {

constexpr const char* kAbout = "Quillo Mosaic by Quillo Visuals (https://quillo.example)";

} // namespace

bool registerEffect(const EffectDesc& desc) {
    ffgl::PluginRegistration record{};
    record.factory = &FxPlugin::create;
    record.uniqueId = desc.id;
    record.name = desc.name;
    record.apiMajor = 2;
    record.apiMinor = 1;
    record.pluginMajor = 1;
    record.pluginMinor = 0;
    record.pluginType = ffgl::kTypeEffect;
    record.description = desc.description;
    record.about = kAbout;
    return ffgl::registerPlugin(record);
}

} // namespace fx
