/*
 * Writes a parameter's value as text, scaled to its range if it has one to show.
 */
#include "fx/effect/param_display.h"

#include <cstdio>

namespace fx {

void formatParamDisplay(const ParamDesc& desc, float value, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    if (desc.kind != ParamKind::Standard || !desc.range.shown()) {
        std::snprintf(out, size, "%.2f", static_cast<double>(value));
        return;
    }
    const auto lo = static_cast<double>(desc.range.lo);
    const auto hi = static_cast<double>(desc.range.hi);
    // With lo -10 and hi 10, a value of 0.25 prints as -5. Text longer than the buffer is cut.
    std::snprintf(out, size, desc.range.format, lo + (hi - lo) * static_cast<double>(value));
}

} // namespace fx
