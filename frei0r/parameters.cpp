/*
 * Describes table entries to the host and keeps one instance's values. The values start at the
 * table's defaults and change only through set(), which drops unusable input and brings the rest
 * into range, so readers need no checks of their own.
 */
#include "frei0r/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace frei0r {
namespace {

bool validIndex(std::span<const ParamSpec> table, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

int frei0rType(ParamType kind) {
    return kind == ParamType::Bool ? f0r::kParamBool : f0r::kParamDouble;
}

} // namespace

bool describeParameter(std::span<const ParamSpec> table, int index, f0r::ParamInfo& info) {
    if (!validIndex(table, index)) {
        return false;
    }
    const ParamSpec& spec = table[static_cast<std::size_t>(index)];
    info.name = spec.name;
    info.type = frei0rType(spec.type);
    info.explanation = spec.explanation;
    return true;
}

// Keeps a view of the table, whose storage must outlive this object. values_ gets one slot per
// entry, so an index valid for the table is valid for both.
ParameterValues::ParameterValues(std::span<const ParamSpec> table) : table_(table) {
    values_.reserve(table.size());
    for (const ParamSpec& spec : table) {
        values_.push_back(spec.defaultValue);
    }
}

void ParameterValues::set(int index, const void* value) {
    if (!validIndex(table_, index) || value == nullptr) {
        return;
    }
    // f0r::ParamBool and f0r::ParamDouble are both double.
    const double given = *static_cast<const double*>(value);
    // Tested before the clamp, which would hand NaN through; infinities need no test, as they
    // clamp to 0 or 1.
    if (std::isnan(given)) {
        return;
    }
    const auto slot = static_cast<std::size_t>(index);
    const double clamped = std::clamp(given, 0.0, 1.0);
    values_[slot] = table_[slot].type == ParamType::Bool ? (clamped >= 0.5 ? 1.0 : 0.0) : clamped;
}

void ParameterValues::get(int index, void* value) const {
    if (!validIndex(table_, index) || value == nullptr) {
        return;
    }
    *static_cast<double*>(value) = values_[static_cast<std::size_t>(index)];
}

} // namespace frei0r
