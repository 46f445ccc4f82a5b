// How a slider's value looks in the plugin's own display text (code 7), as
// a host's panel shows it: "130 px", "85 %", "3.2 /s". Read from what the
// module displays at 0, 0.5 and 1, so the tool takes values in the units the
// user sees without a table of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

class Instance;
class ParameterCatalog;

// A display linear in the value: `low` at 0, `high` at 1, the number followed
// by `unit` ("px", "%", "/s", or none).
struct DisplayScale {
    double low = 0.0;
    double high = 1.0;
    std::string unit;
    std::string lowText; // the number as shown at 0 and at 1: "40", "0.0"
    std::string highText;

    bool operator==(const DisplayScale&) const = default;
};

// A display text split into its number and what follows it.
struct DisplayedNumber {
    double number = 0.0;
    std::string numberText; // as written: "3.2"
    std::string unit;       // blanks around it dropped; empty when none
};

// "130 px" -> 130, "px"; "85 %" -> 85, "%"; "45" -> 45, "". Empty when the
// text does not start with a number.
std::optional<DisplayedNumber> splitDisplayed(std::string_view text);

// The scale the three texts show (at 0, 0.5 and 1); empty when they do not
// share one unit, show no range, or the middle one is not half way (within
// the display's rounding).
std::optional<DisplayScale> scaleFromTexts(std::string_view atLow, std::string_view atHalf,
                                           std::string_view atHigh);

// Sets each slider of catalog to 0, 0.5 and 1 on instance, reads code 7 each
// time, puts the value back and records the scale it shows.
void readDisplayScales(const Instance& instance, ParameterCatalog& catalog);

} // namespace host
