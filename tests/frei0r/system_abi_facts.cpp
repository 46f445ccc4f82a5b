// Supports: tests/frei0r/abi_test.cpp, from the system's frei0r.h.
// The facts of the system's frei0r header (Debian's frei0r-plugins-dev). This
// file includes nothing of ours, so the two headers never meet.
#include "abi_facts.h"

#include <frei0r.h>

#include <cstddef>

namespace frei0rtest {

// Collects the same facts as ourAbiFacts, read from the installed frei0r.h instead. The two
// functions meet in the plain numbers of AbiFacts, which is how both headers can be compared
// without being included together. The order of entries has to match ourAbiFacts throughout, as
// nothing in the record says which constant or field a number came from.
AbiFacts systemAbiFacts() {
    AbiFacts facts;
    facts.apiVersion = {FREI0R_MAJOR_VERSION, FREI0R_MINOR_VERSION};
    facts.pluginTypes = {F0R_PLUGIN_TYPE_FILTER, F0R_PLUGIN_TYPE_SOURCE, F0R_PLUGIN_TYPE_MIXER2,
                         F0R_PLUGIN_TYPE_MIXER3};
    facts.colorModels = {F0R_COLOR_MODEL_BGRA8888, F0R_COLOR_MODEL_RGBA8888,
                         F0R_COLOR_MODEL_PACKED32};
    facts.paramTypes = {F0R_PARAM_BOOL, F0R_PARAM_DOUBLE, F0R_PARAM_COLOR, F0R_PARAM_POSITION,
                        F0R_PARAM_STRING};
    // Field names differ between the headers, plugin_type here and pluginType in ours, so offsets
    // are what can be compared. They follow the order of the list in ourAbiFacts.
    facts.pluginInfo = {
        sizeof(f0r_plugin_info_t),
        alignof(f0r_plugin_info_t),
        {offsetof(f0r_plugin_info_t, name), offsetof(f0r_plugin_info_t, author),
         offsetof(f0r_plugin_info_t, plugin_type), offsetof(f0r_plugin_info_t, color_model),
         offsetof(f0r_plugin_info_t, frei0r_version), offsetof(f0r_plugin_info_t, major_version),
         offsetof(f0r_plugin_info_t, minor_version), offsetof(f0r_plugin_info_t, num_params),
         offsetof(f0r_plugin_info_t, explanation)}};
    facts.paramInfo = {sizeof(f0r_param_info_t),
                       alignof(f0r_param_info_t),
                       {offsetof(f0r_param_info_t, name), offsetof(f0r_param_info_t, type),
                        offsetof(f0r_param_info_t, explanation)}};
    facts.color = {sizeof(f0r_param_color_t),
                   alignof(f0r_param_color_t),
                   {offsetof(f0r_param_color_t, r), offsetof(f0r_param_color_t, g),
                    offsetof(f0r_param_color_t, b)}};
    facts.position = {sizeof(f0r_param_position_t),
                      alignof(f0r_param_position_t),
                      {offsetof(f0r_param_position_t, x), offsetof(f0r_param_position_t, y)}};
    // The codes stand for the C types behind the typedefs, so a double that became a float would
    // show here.
    facts.valueTypes = {typeCode<f0r_param_bool>(), typeCode<f0r_param_double>(),
                        typeCode<f0r_param_string>(), typeCode<f0r_instance_t>(),
                        typeCode<f0r_param_t>()};
    // The same macro as in ourAbiFacts, expanded here against the system's declarations.
    facts.functions = QUILLO_F0R_FUNCTION_SHAPES;
    return facts;
}

} // namespace frei0rtest
