/*
 * Works out what a key press makes of a parameter's value and how that value is written as text,
 * without calling the plugin. Small predicates sort parameters into toggles, sliders and options,
 * and the stepping, toggling and text functions branch on them. The panel holds copies of the
 * tunable parameters and a selected position; the current value is passed in by the caller and the
 * new one handed back.
 */
#include "host/render/live/live_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

bool isToggle(const ParameterInfo& info) {
    return info.type == ffgl::kParamBoolean || info.type == ffgl::kParamEvent;
}

bool isSlider(const ParameterInfo& info) {
    return info.type == ffgl::kParamStandard || info.type == ffgl::kParamInteger;
}

// An option without elements does not count: elementIndex clamps to count - 1, which must not fall
// below 0, and cycled takes a remainder by count.
bool isOption(const ParameterInfo& info) {
    return info.type == ffgl::kParamOption && !info.desc.options.empty();
}

int elementIndex(const ParameterInfo& info, float value) {
    const long count = static_cast<long>(info.desc.options.size());
    return static_cast<int>(std::clamp(std::lround(value), 0L, count - 1));
}

float cycled(const ParameterInfo& info, float current, int delta) {
    const int count = static_cast<int>(info.desc.options.size());
    // % keeps the sign of its left side, so count is added before a second remainder: with 3
    // elements, index 0 and delta -1 give (-1 + 3) % 3 = 2, the last element.
    const int next = ((elementIndex(info, current) + delta) % count + count) % count;
    return static_cast<float>(next);
}

} // namespace

bool isTunable(const ParameterInfo& info) {
    return isToggle(info) || isSlider(info) || isOption(info);
}

// Toggles and options look only at the sign of steps. A slider at 0.634 with steps 1 rounds to 63
// hundredths, moves to 64 and comes back as 0.64.
std::optional<float> steppedValue(const ParameterInfo& info, float current, int steps) {
    if (steps == 0 || !isTunable(info)) {
        return std::nullopt;
    }
    if (isToggle(info)) {
        return steps > 0 ? 1.0f : 0.0f;
    }
    if (isOption(info)) {
        return cycled(info, current, steps > 0 ? 1 : -1);
    }
    // From the nearest hundredth, so values set elsewhere join the grid.
    const long hundredths = std::clamp(
        std::lround(static_cast<double>(current) * kSliderSteps) + steps, 0L, long{kSliderSteps});
    return static_cast<float>(static_cast<double>(hundredths) / kSliderSteps);
}

std::optional<float> toggledValue(const ParameterInfo& info, float current) {
    if (isToggle(info)) {
        return current >= 0.5f ? 0.0f : 1.0f;
    }
    if (isOption(info)) {
        return cycled(info, current, 1);
    }
    return std::nullopt;
}

ParameterPanel::ParameterPanel(const ParameterCatalog& catalog) {
    for (const ParameterInfo& info : catalog.parameters()) {
        if (isTunable(info)) {
            tunable_.push_back(info);
        }
    }
}

void ParameterPanel::select(int delta) {
    // With nothing tunable the remainder below would divide by zero.
    if (tunable_.empty()) {
        return;
    }
    const long count = static_cast<long>(tunable_.size());
    selected_ =
        static_cast<std::size_t>(((static_cast<long>(selected_) + delta) % count + count) % count);
}

std::string parameterValueText(const ParameterInfo& info, float value) {
    if (isToggle(info)) {
        return value >= 0.5f ? "on" : "off";
    }
    if (isOption(info)) {
        return info.desc.options[static_cast<std::size_t>(elementIndex(info, value))];
    }
    // Always with a decimal point, so --param reads it as the host value
    // rather than as a number in the display's units.
    char text[64];
    // Adds digits until the text reads back as the same float: 0.64 fails as "0.6" and stops at
    // "0.64", while 1 is done at once as "1.0".
    for (int digits = 1; digits <= 12; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

std::string panelLine(const ParameterInfo& info, float value, const std::string& pluginText) {
    const bool named = isToggle(info) || isOption(info);
    return std::string(info.desc.name) + ": " +
           (named ? parameterValueText(info, value) : pluginText);
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // These four keep a special meaning inside double quotes, so each gets a backslash: a$b
        // becomes "a\$b".
        if (c == '"' || c == '\\' || c == '$' || c == '`') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace host
