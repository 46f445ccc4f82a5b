#pragma once

#include <cstdint>

namespace fx {

class Effect;

enum class ParamKind : std::int32_t {
    Standard = 0, // slider 0..1
    Boolean = 1,  // toggle, on above 0.5
    Event = 2,    // momentary trigger
    Option = 3,   // element index of a choice list
};

// One row of a parameter table.
struct ParamDesc {
    const char* name;
    ParamKind kind;
    float defaultValue;
    const char* group;   // null or empty: no group
    const char* options; // Option only: choices separated by '|'
    const char* display; // Standard only: "lo|hi|printf format"
};

// Effect flag bits.
inline constexpr std::int32_t kFlagPersonAnalysis = 1;
inline constexpr std::int32_t kFlagFaceDetection = 2;

// The static description of the one look the library hosts.
struct EffectDesc {
    const char* id; // exactly 4 characters
    const char* name;
    const char* description;
    std::int32_t flags;
    const ParamDesc* params;
    std::int32_t numParams;
    Effect* (*create)(); // owned result; no GPU work
};

// The library's one descriptor.
extern const EffectDesc& kEffectDesc;

} // namespace fx
