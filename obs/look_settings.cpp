/*
 * Turns the shell's parameter descriptions into settings and converts values between the two
 * scales. settingsOf reads a slider's decimals and unit out of its printf-style display format, so
 * that one string decides widget, step and suffix, then passes the filled-in setting through
 * storedValueOf to get its default. shellValueOf goes the other way, from stored units to the
 * shell's 0 to 1 for sliders. No state is kept between calls.
 */
#include "obs/look_settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace obsfilter {
namespace {

// The number of decimals a display format shows: "%.1f /s" shows 1.
int decimalsOf(std::string_view format) {
    // Reads just the one character after "%.": "%.0f px" gives 0, while "%f" or a non-digit there
    // falls back to 2.
    const std::size_t dot = format.find("%.");
    if (dot == std::string_view::npos || dot + 2 >= format.size()) {
        return 2;
    }
    const char digit = format[dot + 2];
    return std::isdigit(static_cast<unsigned char>(digit)) != 0 ? digit - '0' : 2;
}

// What a display format writes after the number: "%.0f %%" writes " %".
std::string suffixOf(std::string_view format) {
    // The first 'f' is taken as the end of the number, so text before it must hold no 'f'.
    const std::size_t conversion = format.find('f');
    std::string suffix;
    if (conversion == std::string_view::npos) {
        return suffix;
    }
    for (std::size_t i = conversion + 1; i < format.size(); ++i) {
        suffix += format[i];
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
        }
    }
    return suffix;
}

// Multiples count from zero, not from a slider's lo, and step must not be zero: 106.6 with step 1
// gives 107.
double roundTo(double value, double step) {
    return std::round(value / step) * step;
}

} // namespace

std::string settingKeyOf(const char* name) {
    std::string key;
    for (const char* c = name; *c != '\0'; ++c) {
        // The cast keeps tolower defined for characters that are negative as plain char.
        key += *c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return key;
}

std::string textKeyOf(const char* name) {
    std::string key;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c != ' ') {
            key += *c;
        }
    }
    return key;
}

std::vector<Setting> settingsOf(std::span<const fx::ParamDesc> params) {
    std::vector<Setting> settings;
    settings.reserve(params.size());
    for (const fx::ParamDesc& desc : params) {
        Setting setting;
        setting.key = settingKeyOf(desc.name);
        setting.textKey = textKeyOf(desc.name);
        setting.label = desc.name;
        switch (desc.kind) {
        case fx::ParamKind::Boolean:
            setting.widget = SettingWidget::Checkbox;
            break;
        case fx::ParamKind::Option:
            setting.widget = SettingWidget::List;
            for (const char* option : desc.options) {
                setting.options.emplace_back(option);
                setting.optionTextKeys.push_back(setting.textKey + "." + textKeyOf(option));
            }
            break;
        default:
            // Without a shown range the setting keeps Setting's own defaults: a float slider from
            // 0 to 1 in steps of 0.01, with no suffix.
            if (desc.range.shown()) {
                const int decimals = decimalsOf(desc.range.format);
                setting.widget =
                    decimals == 0 ? SettingWidget::IntSlider : SettingWidget::FloatSlider;
                setting.lo = desc.range.lo;
                setting.hi = desc.range.hi;
                setting.step = std::pow(10.0, -decimals);
                setting.suffix = suffixOf(desc.range.format);
            }
            break;
        }
        // Has to follow the switch, because storedValueOf reads the widget, lo, hi and step set
        // there. With "%.0f px" from 40 to 240, a shell default of 0.25 is stored as 90.
        setting.defaultValue = storedValueOf(setting, desc.defaultValue);
        settings.push_back(std::move(setting));
    }
    return settings;
}

float shellValueOf(const Setting& setting, double stored) {
    switch (setting.widget) {
    case SettingWidget::Checkbox:
        return stored >= 0.5 ? 1.0f : 0.0f;
    case SettingWidget::List:
        return static_cast<float>(std::round(stored));
    default: {
        // 90 in 40..240 gives 50 / 200 = 0.25; an empty range gives 0 instead of dividing by zero.
        // Nothing is clamped, so 250 gives 1.05.
        const double span = setting.hi - setting.lo;
        return span > 0.0 ? static_cast<float>((stored - setting.lo) / span) : 0.0f;
    }
    }
}

// Rounding to the step makes the round trip inexact: in 40..240 with step 1, 0.333 becomes 106.6,
// is stored as 107 and comes back as 0.335.
double storedValueOf(const Setting& setting, float shellValue) {
    switch (setting.widget) {
    case SettingWidget::Checkbox:
        return shellValue >= 0.5f ? 1.0 : 0.0;
    case SettingWidget::List:
        return std::round(static_cast<double>(shellValue));
    default:
        return roundTo(setting.lo + (setting.hi - setting.lo) * static_cast<double>(shellValue),
                       setting.step);
    }
}

} // namespace obsfilter
