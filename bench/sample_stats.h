// Order statistics of a run's per-call samples, for counters that Google
// Benchmark's mean alone would hide: the median and the slow tail.
#pragma once

#include <vector>

namespace bench {

// The nearest-rank percentile (0 < p <= 100) of the samples; 0 when empty.
double percentile(std::vector<double> samples, double p);

} // namespace bench
