#include "fx/gl/source.h"

#include "fx/shaders/shaders.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fx {
namespace {

constexpr const char* kVersionLine = "#version 410 core\n";

// Below this, a whole number is written with all its digits.
constexpr float kWholeNumberLimit = 1.0e7f;

} // namespace

std::string passSource(const char* body) {
    std::string source = kVersionLine;
    source += kCommonGlsl;
    source += body != nullptr ? body : "";
    return source;
}

std::string effectSource(const char* body) {
    std::string source = kVersionLine;
    source += kCommonGlsl;
    // On the blank line before the header, so the look's lines keep their
    // numbers in driver logs.
    source += "const int FX_PARAM_SLOTS = " + std::to_string(kEffectParamSlots) + ";";
    source += kEffectHeaderGlsl;
    source += body != nullptr ? body : "";
    source += kEffectMainGlsl;
    return source;
}

std::string glslFloat(float value) {
    // printf writes the locale's decimal point, and a host may have set one
    // other than '.'; the text is read back in the same locale.
    char text[32];
    if (std::fabs(value) < kWholeNumberLimit && value == std::trunc(value)) {
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    } else {
        // The fewest digits that read back as the same float.
        for (int digits = 1; digits <= 9; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
            if (std::strtof(text, nullptr) == value) {
                break;
            }
        }
    }
    // Built by appending: GCC 12 at -O3 warns of an overlap (falsely) in
    // std::string::replace here.
    const std::string_view written = text;
    const std::string_view point = std::localeconv()->decimal_point;
    const std::size_t at = point.empty() ? std::string_view::npos : written.find(point);
    std::string literal(written.substr(0, at));
    if (at != std::string_view::npos) {
        literal += '.';
        literal += written.substr(at + point.size());
    }
    if (literal.find_first_of(".e") == std::string::npos) {
        literal += ".0";
    }
    return literal;
}

std::string glslDefine(std::string_view name, float value) {
    return "#define " + std::string(name) + " " + glslFloat(value) + "\n";
}

} // namespace fx
