#pragma once

// Float arrays that start on a cache line, so that a vector of 16 floats
// (one pixel of 16 channels) never straddles two lines.

#include <cstddef>
#include <new>
#include <vector>

namespace fx {

template <class T> struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};

    CacheLineAllocator() = default;
    template <class U> CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), kAlignment));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }

    template <class U> bool operator==(const CacheLineAllocator<U>&) const noexcept { return true; }
};

using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;

} // namespace fx
