/*
 * Turns option text into numbers, sizes and name-value pairs. A parser succeeds only when the
 * whole text fits.
 */
#include "host/render/option_values.h"

#include "host/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace host {
namespace {} // namespace

bool parseInt(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [next, status] = std::from_chars(text.data(), end, value);
    // "12px" stops at the p, so next falls short of end; a number too large for int comes back
    // with an error status.
    return status == std::errc() && next == end;
}

// strtod rather than from_chars: floating from_chars is missing on older
// Apple toolchains.
bool parseDouble(std::string_view text, double& value) {
    const std::string copy(text);
    // With empty text strtod reads nothing and end would equal the text's end, passing as 0.
    if (copy.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    // strtod also reads "inf" and "nan" and turns 1e999 into infinity; isfinite refuses these.
    return end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool parseSizeIn(std::string_view text, const ValueRange& range, int& width, int& height) {
    const auto cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    // "640x480x2" fails here, as its second part is "480x2". The caller's width and height change
    // only on success.
    if (!parseInt(text.substr(0, cross), w) || !parseInt(text.substr(cross + 1), h) ||
        !range.holds(w) || !range.holds(h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::optional<ParameterAssignment> splitAssignment(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    ParameterAssignment assignment{std::string(trimmed(text.substr(0, equals))),
                                   std::string(trimmed(text.substr(equals + 1)))};
    if (assignment.name.empty() || assignment.value.empty()) {
        return std::nullopt;
    }
    return assignment;
}

} // namespace host
