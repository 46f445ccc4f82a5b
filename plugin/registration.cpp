/*
 * Keeps a pointer to the registered descriptor and gives the FFGL host layer a factory that builds
 * plugin instances from it.
 */
#include "plugin/registration.h"

#include "ffgl/registry.h"
#include "plugin/fx_plugin.h"

namespace fx {
namespace {

constexpr const char* kAbout = "Quillo Mosaic by Quillo Visuals (https://quillo.example)";

// Written once while the library loads, before any host call.
const EffectDesc* registered = nullptr;

ffgl::FFUInt32 makeInstance(ffgl::CFFGLPlugin** out) {
    // The factory's signature carries no descriptor, so it reads the stored one.
    if (registered == nullptr) {
        return ffgl::kFail;
    }
    return FxPlugin::create(*registered, out);
}

} // namespace

bool registerEffect(const EffectDesc& desc) {
    // Stored before registerPlugin(), so the factory can already find it when the record is handed
    // over.
    registered = &desc;
    ffgl::PluginRegistration record{};
    record.factory = &makeInstance;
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
