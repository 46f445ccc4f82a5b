#pragma once

#include <array>
#include <cstdint>

namespace fx {

inline constexpr std::int32_t kLumaBins = 64;

using LumaHistogram = std::array<std::int32_t, kLumaBins>;

// The histogram bin of an RGB colour with channels in [0, 1].
std::int32_t lumaBin(float r, float g, float b);

// The luma at fraction q of a histogram holding total pixels: the centre of
// the first bin at which the running count reaches the target, or 1 when none does.
float lumaLevel(const LumaHistogram& histogram, std::int32_t total, float q);

// The 10 %, 50 % and 90 % levels.
void lumaLevels(const LumaHistogram& histogram, std::int32_t total, float levels[3]);

} // namespace fx
