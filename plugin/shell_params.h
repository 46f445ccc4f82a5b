// The parameters the shell adds after a look's own: "Mix" for every look,
// "Person" and "Edge Soft" for looks that use the person analysis.
#pragma once

#include "fx/effect/param_desc.h"
#include "fx/subject/person_mode.h"

namespace fx {

inline constexpr ParamDesc kMixParam{.name = "Mix",
                                     .kind = ParamKind::Standard,
                                     .defaultValue = 1.0f,
                                     .group = "Mix",
                                     .range = {0.0f, 100.0f, "%.0f %%"}};
inline constexpr ParamDesc kPersonParam{.name = "Person",
                                        .kind = ParamKind::Option,
                                        .defaultValue = hostValueOf(PersonMode::Auto),
                                        .group = "Person",
                                        .options = kPersonModeNames};
inline constexpr ParamDesc kEdgeSoftParam{.name = "Edge Soft",
                                          .kind = ParamKind::Standard,
                                          .defaultValue = 0.25f,
                                          .group = "Person",
                                          .range = {0.0f, 100.0f, "%.0f %%"}};

} // namespace fx
