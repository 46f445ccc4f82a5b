#pragma once

#include "fx/effect/param_desc.h"

#include <cstdint>

namespace fx {

class Effect;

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

// The module's one descriptor, defined where the module registers it (the
// shell and the look are handed it, never read it from here).
extern const EffectDesc& kEffectDesc;

} // namespace fx
