/*
 * Turns the list of settings into OBS's controls, its defaults and the plain floats a shell takes.
 * The three functions switch on the same widget kind and have to agree on the stored type: whole
 * numbers for int sliders and lists, doubles for float sliders, booleans for checkboxes. A new
 * widget kind needs a case in each of them.
 */
#include "obs/look_properties.h"

#include <obs-module.h>

namespace obsfilter {

obs_properties_t* makeProperties(const std::vector<Setting>& settings,
                                 obs_property_clicked_t tapClicked) {
    obs_properties_t* props = obs_properties_create();
    for (const Setting& setting : settings) {
        const char* key = setting.key.c_str();
        const char* text = obs_module_text(setting.textKey.c_str());
        switch (setting.widget) {
        case SettingWidget::IntSlider: {
            // The limits are cut to whole numbers, so a lo of 0.5 would become 0.
            obs_property_t* p = obs_properties_add_int_slider(
                props, key, text, static_cast<int>(setting.lo), static_cast<int>(setting.hi), 1);
            obs_property_int_set_suffix(p, setting.suffix.c_str());
            break;
        }
        case SettingWidget::FloatSlider: {
            obs_property_t* p = obs_properties_add_float_slider(props, key, text, setting.lo,
                                                                setting.hi, setting.step);
            obs_property_float_set_suffix(p, setting.suffix.c_str());
            break;
        }
        case SettingWidget::Checkbox:
            obs_properties_add_bool(props, key, text);
            break;
        case SettingWidget::List: {
            obs_property_t* p = obs_properties_add_list(props, key, text, OBS_COMBO_TYPE_LIST,
                                                        OBS_COMBO_FORMAT_INT);
            // The stored value is the option's position, so the third entry is saved as 2.
            // Reordering the options would change what saved scenes mean. optionTextKeys must be
            // at least as long as options.
            for (std::size_t k = 0; k < setting.options.size(); ++k) {
                obs_property_list_add_int(p, obs_module_text(setting.optionTextKeys[k].c_str()),
                                          static_cast<long long>(k));
            }
            break;
        }
        }
    }
    obs_property_t* bpm =
        obs_properties_add_float_slider(props, kBpmKey, obs_module_text("BPM"), 0.0, kMaxBpm, 0.1);
    obs_property_set_long_description(bpm, obs_module_text("BPM.Description"));
    // The button stores no value under its key; a press just calls tapClicked.
    obs_properties_add_button(props, kTapTempoKey, obs_module_text("TapTempo"), tapClicked);
    return props;
}

// OBS falls back on these where the user has set nothing, so they don't overwrite saved values.
void setDefaults(obs_data_t* data, const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) {
        const char* key = setting.key.c_str();
        switch (setting.widget) {
        case SettingWidget::IntSlider:
        case SettingWidget::List:
            obs_data_set_default_int(data, key, static_cast<long long>(setting.defaultValue));
            break;
        case SettingWidget::FloatSlider:
            obs_data_set_default_double(data, key, setting.defaultValue);
            break;
        case SettingWidget::Checkbox:
            // A checkbox default is a number here: 0.5 and above is on, 0.49 is off.
            obs_data_set_default_bool(data, key, setting.defaultValue >= 0.5);
            break;
        }
    }
    obs_data_set_default_double(data, kBpmKey, kDefaultBpm);
    // makeProperties() adds no control for this key, so it has to be set in the stored settings
    // themselves.
    obs_data_set_default_bool(data, kForceCopyPathKey, false);
}

// Gives exactly one value per setting, in the order of the list. LookFilter depends on this, as it
// uses the position as the shell's parameter index.
std::vector<float> shellValuesOf(obs_data_t* data, const std::vector<Setting>& settings) {
    std::vector<float> values;
    values.reserve(settings.size());
    for (const Setting& setting : settings) {
        const char* key = setting.key.c_str();
        double stored = 0.0;
        switch (setting.widget) {
        case SettingWidget::IntSlider:
        case SettingWidget::List:
            stored = static_cast<double>(obs_data_get_int(data, key));
            break;
        case SettingWidget::FloatSlider:
            stored = obs_data_get_double(data, key);
            break;
        case SettingWidget::Checkbox:
            stored = obs_data_get_bool(data, key) ? 1.0 : 0.0;
            break;
        }
        // stored is still in the control's own terms, such as a list position or 1.0 for a ticked
        // box; shellValueOf() makes the shell's value of it.
        values.push_back(shellValueOf(setting, stored));
    }
    return values;
}

} // namespace obsfilter
