// The values quillo-render's options take, read from their text: whole
// numbers, numbers, sizes and "Name=value" assignments, and the ranges an
// option keeps them in.
#pragma once

#include "host/render/render_args.h"

#include <limits>
#include <optional>
#include <string_view>

namespace host {

// The numbers an option takes: from or above `low`, up to or below `high`.
struct ValueRange {
    double low = -std::numeric_limits<double>::infinity();
    bool lowTaken = true;
    double high = std::numeric_limits<double>::infinity();
    bool highTaken = true;

    static constexpr ValueRange from(double least) { return {least, true}; }
    static constexpr ValueRange above(double bound) { return {bound, false}; }
    constexpr ValueRange upTo(double most) const { return {low, lowTaken, most, true}; }
    constexpr ValueRange below(double bound) const { return {low, lowTaken, bound, false}; }

    constexpr bool holds(double value) const {
        return (lowTaken ? value >= low : value > low) &&
               (highTaken ? value <= high : value < high);
    }
};

// The whole text as a decimal int, nothing before or after it.
bool parseInt(std::string_view text, int& value);

// The whole text as a finite number.
bool parseDouble(std::string_view text, double& value);

// "WxH" (or "WXH") with both sides whole numbers in range.
bool parseSizeIn(std::string_view text, const ValueRange& range, int& width, int& height);

// "Name=value" split at the first '=', blanks around both parts dropped;
// empty when either part is.
std::optional<ParameterAssignment> splitAssignment(std::string_view text);

// What --param says of a value it refuses, before the value.
inline constexpr std::string_view kAssignmentRefusal = "wants \"Name=value\"";

} // namespace host
