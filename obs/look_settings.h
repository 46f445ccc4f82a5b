// The filter's settings as OBS shows and stores them: one a parameter of the
// shell, under the parameter's name in snake case ("Tile Size" is
// "tile_size"), in the units the parameter's display text uses (a slider
// whose range shows "%.0f px" from 40 to 240 is stored as 40..240 with the
// suffix " px"), plus "bpm". Knows no libobs, so that the table and its
// conversions can be checked on their own.
#pragma once

#include "fx/effect/param_desc.h"

#include <span>
#include <string>
#include <vector>

namespace obsfilter {

enum class SettingWidget { IntSlider, FloatSlider, Checkbox, List };

struct Setting {
    std::string key;     // the settings key, "tile_size"
    std::string textKey; // the locale key of its label, "TileSize"
    std::string label;   // the label en-US shows, the parameter's name
    SettingWidget widget = SettingWidget::FloatSlider;
    double lo = 0.0; // sliders: the shown range
    double hi = 1.0;
    double step = 0.01;
    std::string suffix;                      // sliders: the unit after the number, " px"
    double defaultValue = 0.0;               // in the units stored
    std::vector<std::string> options;        // List: the element names, in value order
    std::vector<std::string> optionTextKeys; // "TileColor.Red"
};

inline constexpr const char* kBpmKey = "bpm";
inline constexpr double kDefaultBpm = 120.0;
inline constexpr double kMaxBpm = 300.0;

// "Tile Size" -> "tile_size".
std::string settingKeyOf(const char* name);
// "Tile Size" -> "TileSize".
std::string textKeyOf(const char* name);

// One setting a parameter, in the parameters' order.
std::vector<Setting> settingsOf(std::span<const fx::ParamDesc> params);

// The shell's value for a stored value of a setting, and back.
float shellValueOf(const Setting& setting, double stored);
double storedValueOf(const Setting& setting, float shellValue);

} // namespace obsfilter
