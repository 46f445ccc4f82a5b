#include "each_vector_target.h"

#include "fx/nn/fast_kernels.h"

#include <hwy/targets.h>
#include <set>

namespace fx::test {

void forEachVectorTarget(const std::function<void(const std::string&)>& fn) {
    const std::int64_t supported = hwy::SupportedTargets();
    std::set<std::string> seen;
    for (std::uint64_t mask = 1; mask != 0; mask <<= 1) {
        const auto bit = static_cast<std::int64_t>(mask);
        if ((supported & bit) == 0) {
            continue;
        }
        hwy::SetSupportedTargetsForTest(bit);
        // Targets the kernels were not built for fall back to the portable
        // code; test each target the kernels actually have once.
        const std::string name = vectorTargetName();
        if (seen.insert(name).second) {
            fn(name);
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace fx::test
