// What a parameter is, as every layer sees it: the looks' and the shell's
// tables, the host interface that answers a host from them, and the tools
// that read a module's parameters back. Plain values, usable in constexpr
// tables; the texts are viewed, never owned.
#pragma once

#include <cstdint>
#include <span>

namespace fx {

enum class ParamKind : std::int32_t {
    Standard = 0, // slider 0..1
    Boolean = 1,  // toggle, on above 0.5
    Event = 2,    // momentary trigger
    Option = 3,   // element index of a choice list
};

// How a slider's 0..1 value v is shown: lo + (hi - lo) * v, written by a
// printf format taking one double. Without a format the value is shown as it
// is. Looks whose shader works in the same units read lo and hi from here too.
struct ParamRange {
    float lo = 0.0f;
    float hi = 1.0f;
    const char* format = nullptr;

    constexpr bool shown() const { return format != nullptr && format[0] != '\0'; }
};

struct ParamDesc {
    const char* name = "";
    ParamKind kind = ParamKind::Standard;
    float defaultValue = 0.0f;
    const char* group = "";                 // null or empty: no group
    std::span<const char* const> options{}; // Option only: the element names, in value order
    ParamRange range{};                     // Standard only
};

} // namespace fx
