// Supports: tests/nn/run_allocation_test.cpp, tests/subject/analysis_allocation_test.cpp.
#pragma once

namespace fx::test {

// Number of calls so far to the global operator new, which the binary that
// links allocation_counter.cpp replaces.
long allocationCount();

} // namespace fx::test
