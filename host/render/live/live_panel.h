// The live window's parameter panel: which parameter the keys tune and what
// each key makes of its value, as a host's panel would (sliders in steps of
// a hundredth, toggles flipped, options cycled). Plain logic, no GL.
#pragma once

#include "host/parameter_catalog.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

// Slider values move in hundredths of their 0..1 range.
inline constexpr int kSliderSteps = 100;

// The value one key press makes of current: steps > 0 up, < 0 down (sliders
// by that many hundredths, clamped; toggles on or off; options to the next
// or previous element, wrapping). Empty for kinds the keys cannot change.
std::optional<float> steppedValue(const ParameterInfo& info, float current, int steps);

// What the toggle key makes of current: a toggle flipped, an option's next
// element; empty for sliders and other kinds.
std::optional<float> toggledValue(const ParameterInfo& info, float current);

// Sliders, toggles and options: the parameters keys can tune.
bool isTunable(const ParameterInfo& info);

class ParameterPanel {
public:
    // Keeps the tunable parameters of the catalog, in its order.
    explicit ParameterPanel(const ParameterCatalog& catalog);

    bool empty() const { return tunable_.empty(); }
    std::size_t size() const { return tunable_.size(); }
    // Position of the selected parameter among the tunable ones.
    std::size_t position() const { return selected_; }
    const ParameterInfo& selected() const { return tunable_[selected_]; }

    // Moves the selection by delta, wrapping.
    void select(int delta);

private:
    std::vector<ParameterInfo> tunable_;
    std::size_t selected_ = 0;
};

// The value as --param takes it: on/off, an option's element name, or the
// shortest number with a decimal point that reads back as the same float.
std::string parameterValueText(const ParameterInfo& info, float value);

// The panel's "Name: value" line: a slider with the plugin's own display
// text (code 7, "Tile Size: 136 px"), a toggle as on or off and an option by
// its element's name, which the plugin's text gives only as a number.
std::string panelLine(const ParameterInfo& info, float value, const std::string& pluginText);

// A command-line word that the shell reads back as text, in double quotes.
std::string shellQuoted(const std::string& text);

} // namespace host
