// The parameters the shell adds after a look's own: "Mix" for every look,
// "Person" and "Edge Soft" for looks that use the person analysis.
#pragma once

#include "plugin/effect_desc.h"

namespace fx {

inline constexpr ParamDesc kMixParam{"Mix",   ParamKind::Standard, 1.0f, "Mix",
                                     nullptr, "0|100|%.0f %%"};
inline constexpr ParamDesc kPersonParam{
    "Person", ParamKind::Option, 0.0f, "Person", "Auto|AI Person|Input Alpha|Whole Frame", nullptr};
inline constexpr ParamDesc kEdgeSoftParam{"Edge Soft", ParamKind::Standard, 0.25f, "Person",
                                          nullptr,     "0|100|%.0f %%"};

} // namespace fx
