// Covers: fx/nn/half.cpp.
#include "fx/nn/half.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

namespace fx {
namespace {

struct HalfCase {
    std::uint16_t bits;
    std::uint32_t floatBits;
};

void PrintTo(const HalfCase& c, std::ostream* os) {
    *os << "half 0x" << std::hex << c.bits << " -> float bits 0x" << c.floatBits << std::dec;
}

class HalfToFloatTest : public ::testing::TestWithParam<HalfCase> {};

TEST_P(HalfToFloatTest, ConvertsExactly) {
    // Comparing bits keeps +0 and -0 apart, which a float comparison would treat as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(halfToFloat(GetParam().bits)), GetParam().floatBits);
}

INSTANTIATE_TEST_SUITE_P(Encodings, HalfToFloatTest,
                         ::testing::Values(HalfCase{0x0000, 0x00000000},  // +0
                                           HalfCase{0x8000, 0x80000000},  // -0
                                           HalfCase{0x3C00, 0x3F800000},  // 1
                                           HalfCase{0xC000, 0xC0000000},  // -2
                                           HalfCase{0x3555, 0x3EAAA000},  // 0.33325195
                                           HalfCase{0x0001, 0x33800000},  // 2^-24
                                           HalfCase{0x8001, 0xB3800000},  // -2^-24
                                           HalfCase{0x03FF, 0x387FC000},  // largest subnormal
                                           HalfCase{0x0400, 0x38800000},  // 2^-14
                                           HalfCase{0x7BFF, 0x477FE000},  // 65504
                                           HalfCase{0x7C00, 0x7F800000},  // +inf
                                           HalfCase{0xFC00, 0xFF800000}), // -inf
                         [](const ::testing::TestParamInfo<HalfCase>& p) {
                             // The suffix is decimal, so 0x3C00 becomes Bits15360. Test names must
                             // be unique, so a pattern may appear only once in the table.
                             return "Bits" + std::to_string(p.param.bits);
                         });

TEST(HalfToFloat, NaNsStayNaNAndQuiet) {
    for (std::uint16_t bits : {0x7C01, 0x7E00, 0x7FFF, 0xFD00}) {
        const float value = halfToFloat(bits);
        EXPECT_TRUE(std::isnan(value)) << bits;
        // 0x00400000 is the top mantissa bit, which marks a quiet NaN. 0x7C01 has the matching
        // half bit clear, so the conversion must set it.
        EXPECT_NE(std::bit_cast<std::uint32_t>(value) & 0x00400000u, 0u) << bits;
        EXPECT_EQ(std::signbit(value), (bits & 0x8000) != 0) << bits;
    }
}

TEST(HalfToFloat, EveryFinitePatternMatchesItsDefinition) {
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching 0x10000
    // and the loop would not end.
    for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
        const std::uint32_t exponent = (bits >> 10) & 0x1F;
        if (exponent == 31) {
            continue;
        }
        // For 0x3C00 the exponent field is 15, giving 1024 * 2^-10 = 1. Field 0 has no implicit
        // 1024, so 0x0001 gives 2^-24.
        const double magnitude =
            exponent == 0 ? std::ldexp(bits & 0x3FF, -24)
                          : std::ldexp(1024 + (bits & 0x3FF), static_cast<int>(exponent) - 25);
        const double expected = (bits & 0x8000) != 0 ? -magnitude : magnitude;
        ASSERT_EQ(static_cast<double>(halfToFloat(static_cast<std::uint16_t>(bits))), expected)
            << bits;
    }
}

} // namespace
} // namespace fx
