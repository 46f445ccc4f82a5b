// The filter's settings in libobs's terms: the properties view (sliders with
// their units, checkboxes, lists, "BPM" and its "Tap Tempo" button), the
// defaults, and the shell's values read from a settings object.
#pragma once

#include "obs/look_settings.h"

#include <obs-properties.h>

#include <vector>

namespace obsfilter {

inline constexpr const char* kTapTempoKey = "tap_tempo";
// Not in the properties view: draws through the module's own context, as on
// a renderer that is not OpenGL (for tests on Linux).
inline constexpr const char* kForceCopyPathKey = "force_copy_path";

obs_properties_t* makeProperties(const std::vector<Setting>& settings,
                                 obs_property_clicked_t tapClicked);

void setDefaults(obs_data_t* data, const std::vector<Setting>& settings);

// The shell's value of each setting, in order.
std::vector<float> shellValuesOf(obs_data_t* data, const std::vector<Setting>& settings);

} // namespace obsfilter
