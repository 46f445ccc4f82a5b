#include "each_vector_target.h"

#include "fx/nn/fast_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace fx::test {
namespace {

// Calls fn(bit) for each target bit in `targets`, best (lowest) first.
template <class Fn> void forEachBit(std::int64_t targets, Fn&& fn) {
    for (std::uint64_t mask = 1; mask != 0; mask <<= 1) {
        const auto bit = static_cast<std::int64_t>(mask);
        if ((targets & bit) != 0) {
            fn(bit);
        }
    }
}

} // namespace

void forEachVectorTarget(const std::function<void(const std::string&)>& fn) {
    const std::int64_t supported = hwy::SupportedTargets();
    forEachBit(vectorTargetsBuilt() & supported, [&](std::int64_t bit) {
        hwy::SetSupportedTargetsForTest(bit);
        // The dispatcher falls back to another target when it has no code for
        // the forced one; that would test one target twice and this one never.
        const std::string name = vectorTargetName();
        EXPECT_EQ(name, hwy::TargetName(bit)) << "the kernels did not switch to the target";
        fn(name);
    });
    hwy::SetSupportedTargetsForTest(0);
}

std::vector<std::string> vectorTargetsBuiltNames() {
    std::vector<std::string> names;
    forEachBit(vectorTargetsBuilt(),
               [&](std::int64_t bit) { names.emplace_back(hwy::TargetName(bit)); });
    return names;
}

std::vector<std::string> vectorTargetsNotRunHere() {
    std::vector<std::string> names;
    forEachBit(vectorTargetsBuilt() & ~hwy::SupportedTargets(),
               [&](std::int64_t bit) { names.emplace_back(hwy::TargetName(bit)); });
    return names;
}

} // namespace fx::test
