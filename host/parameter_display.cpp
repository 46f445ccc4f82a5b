#include "host/parameter_display.h"

#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The length of the plain decimal number text starts with: a sign, digits
// with at most one point, an exponent; 0 when there is none. Written out
// rather than left to strtod, which also takes "inf", "nan" and hex.
std::size_t numberLength(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at, ++digits) {
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (; at < text.size() && isDigit(text[at]); ++at, ++digits) {
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t first = exponent;
        for (; exponent < text.size() && isDigit(text[exponent]); ++exponent) {
        }
        if (exponent > first) {
            at = exponent;
        }
    }
    return at;
}

// Digits after the decimal point of a number as written.
int decimalsOf(const std::string& number) {
    const auto point = number.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    int count = 0;
    for (std::size_t at = point + 1; at < number.size() && isDigit(number[at]); ++at) {
        ++count;
    }
    return count;
}

bool isSlider(const ParameterInfo& info) {
    return info.type == ffgl::kParamStandard || info.type == ffgl::kParamInteger;
}

} // namespace

std::optional<DisplayedNumber> splitDisplayed(std::string_view text) {
    text = trimmed(text);
    const std::size_t length = numberLength(text);
    if (length == 0) {
        return std::nullopt;
    }
    DisplayedNumber shown;
    shown.numberText = std::string(text.substr(0, length));
    shown.number = std::strtod(shown.numberText.c_str(), nullptr);
    if (!std::isfinite(shown.number)) {
        return std::nullopt;
    }
    shown.unit = std::string(trimmed(text.substr(length)));
    return shown;
}

std::optional<DisplayScale> scaleFromTexts(std::string_view atLow, std::string_view atHalf,
                                           std::string_view atHigh) {
    const auto low = splitDisplayed(atLow);
    const auto half = splitDisplayed(atHalf);
    const auto high = splitDisplayed(atHigh);
    if (!low || !half || !high || low->unit != half->unit || low->unit != high->unit ||
        low->number == high->number) {
        return std::nullopt;
    }
    // The middle text is rounded to the digits it shows.
    const double step = std::pow(10.0, -decimalsOf(half->numberText));
    const double middle = (low->number + high->number) / 2.0;
    if (std::abs(half->number - middle) > step * 0.5 + 1e-9 * std::abs(middle)) {
        return std::nullopt;
    }
    return DisplayScale{low->number, high->number, low->unit, low->numberText, high->numberText};
}

void readDisplayScales(const Instance& instance, ParameterCatalog& catalog) {
    for (const ParameterInfo& info : catalog.parameters()) {
        if (!isSlider(info)) {
            continue;
        }
        const float saved = instance.parameter(info.index);
        std::string texts[3];
        const float probes[3] = {0.0f, 0.5f, 1.0f};
        for (int i = 0; i < 3; ++i) {
            instance.setParameter(info.index, probes[i]);
            texts[i] = instance.parameterDisplay(info.index);
        }
        instance.setParameter(info.index, saved);
        catalog.setDisplayScale(info.index, scaleFromTexts(texts[0], texts[1], texts[2]));
    }
}

} // namespace host
