#include "tools/quillo_nn/core_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quillo_nn {
namespace {

constexpr std::uint64_t kAddsPerStep = 16;

// `steps` times kAddsPerStep adds, each waiting for the one before. The empty
// asm after each add keeps the compiler from merging or reordering them;
// the loop's own counter runs beside the chain on another unit.
std::uint64_t dependentAdds(std::uint64_t steps, std::uint64_t step) {
    std::uint64_t x = 0;
    for (std::uint64_t i = 0; i < steps; ++i) {
#pragma GCC unroll 16
        for (std::uint64_t a = 0; a < kAddsPerStep; ++a) {
            x += step;
            asm volatile("" : "+r"(x));
        }
    }
    return x;
}

} // namespace

double measuredCoreHz() {
    constexpr std::uint64_t kSteps = 4'000'000; // about 20 ms at 3 GHz
    double best = 0.0;
    for (int trial = 0; trial < 5; ++trial) {
        std::uint64_t step = 1;
        asm volatile("" : "+r"(step)); // unknown to the compiler
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t sum = dependentAdds(kSteps, step);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        asm volatile("" : : "r"(sum));
        if (seconds > 0.0) {
            best = std::max(best, static_cast<double>(kSteps * kAddsPerStep) / seconds);
        }
    }
    return best;
}

} // namespace quillo_nn
