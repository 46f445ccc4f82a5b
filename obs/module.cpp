// quillo-mosaic, the OBS Studio module: the look as the video filter
// "Quillo Mosaic".
#include "effects/mosaic/mosaic.h"
#include "fx/log.h"
#include "obs/log_lines.h"
#include "obs/look_filter.h"
#include "plugin/effect_desc.h"

#include <obs-module.h>

// The module's one look.
const fx::EffectDesc& fx::kEffectDesc = mosaic::kMosaicDesc;

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("quillo-mosaic", "en-US")

MODULE_EXPORT const char* obs_module_name(void) {
    return "Quillo Mosaic";
}

MODULE_EXPORT const char* obs_module_description(void) {
    return obs_module_text("ModuleDescription");
}

bool obs_module_load(void) {
    obsfilter::routePluginLogToObs();
    obsfilter::registerLookFilter();
    obsfilter::logLine("loaded, version " QUILLO_VERSION);
    return true;
}

void obs_module_unload(void) {
    fx::FlushLog();
    fx::setLogCallback(nullptr);
}
