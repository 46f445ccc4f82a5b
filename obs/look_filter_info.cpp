// The filter as OBS knows it: its id, name, flags and callbacks.
#include "obs/look_filter.h"
#include "obs/look_properties.h"
#include "plugin/effect_desc.h"

#include <obs-module.h>

namespace obsfilter {
namespace {

// data is the pointer create() returned to OBS; the cast holds for no other object.
LookFilter* filterOf(void* data) {
    return static_cast<LookFilter*>(data);
}

const char* name(void* /*typeData*/) {
    return obs_module_text("QuilloMosaic");
}

// OBS holds the new filter as a plain pointer and ends its life through destroy(), which is the
// one place it is deleted.
void* create(obs_data_t* settings, obs_source_t* source) {
    return new LookFilter(settings, source);
}

void destroy(void* data) {
    delete filterOf(data);
}

void update(void* data, obs_data_t* settings) {
    filterOf(data)->update(settings);
}

void defaults(obs_data_t* settings) {
    setDefaults(settings, settingsOf(fx::shellParams(fx::kEffectDesc)));
}

// Returning true makes OBS refresh the property view, so the slider shows the tapped tempo.
bool tapClicked(obs_properties_t* /*props*/, obs_property_t* /*property*/, void* data) {
    return filterOf(data)->tap();
}

// OBS can ask for the properties of the filter type without an instance, and data is then null.
// The list is built from the effect's description in that case.
obs_properties_t* properties(void* data) {
    const std::vector<Setting> settings =
        data != nullptr ? filterOf(data)->settings() : settingsOf(fx::shellParams(fx::kEffectDesc));
    return makeProperties(settings, tapClicked);
}

void render(void* data, gs_effect_t* /*effect*/) {
    filterOf(data)->render();
}

// The filter draws SDR only; OBS converts other sources' pictures for it.
enum gs_color_space colorSpace(void* /*data*/, size_t /*count*/,
                               const enum gs_color_space* /*preferred*/) {
    return GS_CS_SRGB;
}

} // namespace

void registerLookFilter() {
    // The braces zero the whole struct, so callbacks not set below are null, which OBS reads as
    // not provided.
    obs_source_info info{};
    info.id = kFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.get_name = name;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = defaults;
    info.get_properties = properties;
    info.video_render = render;
    info.video_get_color_space = colorSpace;
    obs_register_source(&info);
}

} // namespace obsfilter
