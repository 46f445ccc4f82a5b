// The analysis modes the shell's "Person" option picks, in option order:
// the element names hosts show come from here too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace fx {

enum class PersonMode : std::int32_t {
    Auto,       // the input's alpha when it has one, else the network
    AIPerson,   // the segmentation network
    InputAlpha, // the input's own alpha
    WholeFrame, // no mask: the whole frame counts
};

inline constexpr const char* kPersonModeNames[] = {"Auto", "AI Person", "Input Alpha",
                                                   "Whole Frame"};
static_assert(std::size(kPersonModeNames) == static_cast<std::size_t>(PersonMode::WholeFrame) + 1,
              "one name a mode");

constexpr const char* nameOf(PersonMode mode) {
    return kPersonModeNames[static_cast<std::size_t>(mode)];
}

// The option's value a host sends for the mode.
constexpr float hostValueOf(PersonMode mode) {
    return static_cast<float>(mode);
}

// The mode of a host value, rounded half away from zero. The shell stores
// only values inside the option; others are taken as the nearest mode.
inline PersonMode personModeOf(float value) {
    const float clamped = std::clamp(value, 0.0f, hostValueOf(PersonMode::WholeFrame));
    return static_cast<PersonMode>(static_cast<std::int32_t>(std::round(clamped)));
}

} // namespace fx
