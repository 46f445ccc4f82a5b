// CPU time used so far, in seconds: by the calling thread alone, and by the
// whole process (std::clock is wall time on Windows, so not used).
#pragma once

namespace bench {

double threadCpuSeconds();
double processCpuSeconds();

} // namespace bench
