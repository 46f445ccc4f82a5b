// Covers: fx/nn/fast/elementwise_fast.cpp (vectorTargetsBuilt) and fx/nn/CMakeLists.txt's targets.
// The instruction sets the fast kernels are built for are a deliberate
// choice, and every one of them is what the bit-identity tests run through
// (forEachVectorTarget); a target added or lost by a change of Highway or
// its configuration shows up here.

#include "each_vector_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace fx::test {
namespace {

TEST(VectorTargets, TheKernelsAreBuiltForTheChosenInstructionSets) {
    const std::vector<std::string> built = vectorTargetsBuiltNames();
#if defined(__aarch64__) || defined(_M_ARM64)
    // NEON only: every 64-bit ARM processor has it (Apple's included), so
    // nothing below it is ever chosen. SVE is not built: the register blocks
    // are arrays of vectors, which its sizeless vector types cannot form.
    EXPECT_EQ(built, std::vector<std::string>{"NEON"});
#elif defined(__x86_64__) || defined(_M_X64)
    // AVX-512, AVX2 and SSE4, and portable code for processors without SSE4
    // (Highway's EMU128, or SCALAR with compilers that miscompile EMU128).
    ASSERT_EQ(built.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(built.begin(), built.begin() + 3),
              (std::vector<std::string>{"AVX3", "AVX2", "SSE4"}));
    EXPECT_TRUE(built[3] == "EMU128" || built[3] == "SCALAR") << built[3];
#else
    EXPECT_FALSE(built.empty());
#endif
}

TEST(VectorTargets, EachTargetThisProcessorHasIsVisitedOnceAsItself) {
    std::vector<std::string> visited;
    forEachVectorTarget([&](const std::string& target) { visited.push_back(target); });
    std::vector<std::string> runnable;
    const std::vector<std::string> missing = vectorTargetsNotRunHere();
    for (const std::string& name : vectorTargetsBuiltNames()) {
        if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
            runnable.push_back(name);
        }
    }
    EXPECT_EQ(visited, runnable);
    EXPECT_FALSE(visited.empty());
    for (const std::string& name : missing) {
        // Not a failure: a machine without AVX-512 cannot run that target.
        std::cout << "not run on this processor: " << name << "\n";
    }
}

} // namespace
} // namespace fx::test
