#pragma once

#include "frei0r/frei0r_abi.h"

#include <span>
#include <vector>

namespace frei0r {

// The frei0r types the module's parameters use. Both travel as doubles in
// [0, 1], as the plugin's own parameters are kept.
enum class ParamType { Bool, Double };

struct ParamSpec {
    const char* name;
    ParamType type;
    const char* explanation;
    double defaultValue;
};

// The module's parameters in the order hosts number them: the look's table
// (look_parameters.cpp) or none (the test renderers'
// tests/frei0r/fixtures/no_parameters.cpp), by the module.
std::span<const ParamSpec> moduleParameters();

// Fills info for a valid index; false (info untouched) for any other.
bool describeParameter(std::span<const ParamSpec> table, int index, f0r::ParamInfo& info);

// One instance's values. A host's value is taken as it comes when it can be:
// doubles clamped to [0, 1], booleans to 0 or 1 (0.5 and above true); NaN,
// null pointers and indices outside the table leave everything as it was.
class ParameterValues {
public:
    explicit ParameterValues(std::span<const ParamSpec> table);

    void set(int index, const void* value);
    // Writes the value where value points; nothing for a bad index or null.
    void get(int index, void* value) const;

    std::span<const double> values() const { return values_; }

private:
    std::span<const ParamSpec> table_;
    std::vector<double> values_;
};

} // namespace frei0r
