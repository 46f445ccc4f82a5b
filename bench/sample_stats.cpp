/*
 * Picks a nearest-rank percentile by partial sorting, on a by-value copy so the caller's order
 * survives.
 */
#include "sample_stats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bench {

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0.0;
    }
    // Ranks count from 1: the median of 4 samples is rank 2, index 1.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
    const std::size_t at =
        std::min(samples.size() - 1, static_cast<std::size_t>(std::max(rank, 1.0)) - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.end());
    return samples[at];
}

} // namespace bench
