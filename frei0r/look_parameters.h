// The look's parameters as frei0r hosts see them: every parameter of the look
// and of the shell under the name an FFGL host shows, then "BPM" and "Seed",
// which frei0r needs because it has no tempo call and renders must repeat.
// Every value travels as a double in [0, 1]:
// - sliders as they are (the same 0..1 an FFGL host sends);
// - toggles as frei0r booleans, on at 0.5 and above;
// - options as doubles, element k of n at k / (n - 1), the nearest taken;
// - "BPM" as bpm / 300 (0.4: 120 bpm; 0: no beat);
// - "Seed" as seed / 100, rounded (0: the pattern FFGL hosts see).
#pragma once

#include "fx/effect/param_desc.h"

#include <cstddef>

namespace frei0r {

inline constexpr double kMaxBpm = 300.0;
inline constexpr double kMaxSeed = 100.0;

// The shell's value for a frei0r value of the shell parameter desc.
float shellValueOf(const fx::ParamDesc& desc, double value);
// The frei0r value a shell value stands at: the default hosts are told.
double frei0rValueOf(const fx::ParamDesc& desc, float shellValue);

double bpmOf(double value);
float seedOf(double value);

} // namespace frei0r
