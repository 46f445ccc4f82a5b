#pragma once

namespace fx::test {

// Number of calls so far to the global operator new, which the binary that
// links allocation_counter.cpp replaces.
long allocationCount();

} // namespace fx::test
