// Supports: tests/nn/run_allocation_test.cpp, tests/subject/analysis_allocation_test.cpp.
// Replaces the global operator new to count allocations. In a file of its own
// so that the compiler never sees the free of an inlined delete next to a new.

#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace fx::test {

long allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

} // namespace fx::test
