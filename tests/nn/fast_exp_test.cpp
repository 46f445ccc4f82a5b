// Covers: fx/nn/exp.cpp, fx/nn/fast/exp_fast.cpp.
// The vectorised exp must give the bits of the runtime's scalar kernelExp,
// the plain kernels' exp, on every platform, and std::exp's bits for every
// float wherever the platform's expf is accurate enough (here: glibc, and
// MinGW-w64 under Wine): it decides the Sigmoid kernel's results.

#include "each_vector_target.h"

#include "fx/nn/exp.h"
#include "fx/nn/fast_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace fx::test {
namespace {

std::uint32_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

float stdExp(float v) {
    return std::exp(v);
}

struct SweepResult {
    std::uint64_t compared = 0;
    std::uint64_t mismatches = 0;
    float firstMismatch = 0.0f;
};

// Runs fastExp over the bit patterns [first, last] taken every `stride`, in
// batches, and counts results that differ from expected(x) in any bit.
template <class Expected>
SweepResult sweep(std::uint32_t first, std::uint32_t last, std::uint32_t stride,
                  Expected expected) {
    constexpr std::size_t kBatch = 4096;
    std::vector<float> in(kBatch);
    std::vector<float> out(kBatch);
    SweepResult result;
    std::uint64_t pattern = first;
    while (pattern <= last) {
        std::size_t n = 0;
        for (; n < kBatch && pattern <= last; ++n, pattern += stride) {
            in[n] = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        }
        fastExp(in.data(), out.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            if (bitsOf(out[i]) != bitsOf(expected(in[i]))) {
                if (result.mismatches == 0) {
                    result.firstMismatch = in[i];
                }
                ++result.mismatches;
            }
        }
        result.compared += n;
    }
    return result;
}

// Every float from -87.5 to 88.5, past both ends of the vectorised range.
// Sanitizer builds, many times slower, take every seventh; emulated builds
// (QUILLO_EXP_SWEEP_STRIDE) a wider stride still, the native build being
// where every float is checked.
TEST(FastExp, EveryFloatOfTheVectorisedRangeGivesStdExpBits) {
#if defined(QUILLO_EXP_SWEEP_STRIDE) && QUILLO_EXP_SWEEP_STRIDE > 1
    constexpr std::uint32_t kStride = QUILLO_EXP_SWEEP_STRIDE;
#elif defined(QUILLO_SANITIZED_BUILD)
    constexpr std::uint32_t kStride = 7;
#else
    constexpr std::uint32_t kStride = 1;
#endif
    for (const auto& [low, high] : {std::pair{0.0f, 88.5f}, std::pair{-0.0f, -87.5f}}) {
        const SweepResult r = sweep(bitsOf(low), bitsOf(high), kStride, stdExp);
        EXPECT_GT(r.compared, 700'000'000u / kStride);
        EXPECT_EQ(r.mismatches, 0u) << "first at " << r.firstMismatch << " (bits 0x" << std::hex
                                    << bitsOf(r.firstMismatch) << ")";
    }
}

// Each instruction set, over a spread of all 2^32 patterns: NaNs,
// infinities, subnormals and the overflow and underflow ranges included.
TEST(FastExp, EachInstructionSetMatchesStdExpAcrossAllFloats) {
    forEachVectorTarget([](const std::string& target) {
        const SweepResult r = sweep(0u, 0xFFFFFFFFu, 4093u, stdExp);
        EXPECT_EQ(r.mismatches, 0u) << target << ": first at " << r.firstMismatch;
    });
}

// The plain kernels' scalar exp makes the vectors' decisions, whatever the
// platform's expf: every float of the vectorised range at a stride that
// lands on about a million values, 1 in 64 of them near a midpoint, and a
// spread of all patterns.
TEST(FastExp, EachInstructionSetGivesTheScalarKernelExpBits) {
    forEachVectorTarget([](const std::string& target) {
        for (const auto& [first, last, stride] : {std::tuple{bitsOf(0.0f), bitsOf(88.5f), 1021u},
                                                  std::tuple{bitsOf(-0.0f), bitsOf(-87.5f), 1021u},
                                                  std::tuple{0u, 0xFFFFFFFFu, 4093u}}) {
            const SweepResult r = sweep(first, last, stride, kernelExp);
            EXPECT_GT(r.compared, 1'000'000u);
            EXPECT_EQ(r.mismatches, 0u) << target << ": first at " << r.firstMismatch << " (bits 0x"
                                        << std::hex << bitsOf(r.firstMismatch) << ")";
        }
    });
}

// Every length up to a few vectors, from an unaligned start, so that each
// tail length and the special values land in every lane.
TEST(FastExp, SpecialValuesInEveryLaneAndTailLength) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {
        0.0f,   -0.0f,  1e-45f, -1e-45f,       1.0f,    -1.0f,    87.0f,     -87.0f,
        88.0f,  88.72f, 88.73f, -87.34f,       -103.9f, -104.0f,  -110.0f,   1e30f,
        -1e30f, inf,    -inf,   std::nanf(""), 0.3466f, -0.3466f, 0.693147f, -0.693147f};
    forEachVectorTarget([&](const std::string& target) {
        for (std::size_t length = 0; length <= 37; ++length) {
            for (std::size_t shift = 0; shift < specials.size(); shift += 5) {
                std::vector<float> in(length + 1);
                for (std::size_t i = 0; i < length; ++i) {
                    in[i + 1] = specials[(i + shift) % specials.size()];
                }
                std::vector<float> out(length + 2, -1.0f);
                fastExp(in.data() + 1, out.data() + 1, length);
                for (std::size_t i = 0; i < length; ++i) {
                    EXPECT_EQ(bitsOf(out[i + 1]), bitsOf(std::exp(in[i + 1])))
                        << target << ": exp of " << in[i + 1] << " at " << i << " of " << length;
                }
                // Nothing written outside the range.
                EXPECT_EQ(out[0], -1.0f) << target;
                EXPECT_EQ(out[length + 1], -1.0f) << target;
            }
        }
    });
}

} // namespace
} // namespace fx::test
