#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

// Dimensions of one dense float32 NHWC tensor; channels vary fastest.
struct TensorShape {
    std::int32_t n = 0;
    std::int32_t h = 0;
    std::int32_t w = 0;
    std::int32_t c = 0;

    friend bool operator==(const TensorShape&, const TensorShape&) = default;
};

// Number of floats a tensor of this shape holds. Only meaningful for shapes
// that passed descriptor validation, whose counts fit in 31 bits.
inline std::size_t elementCount(const TensorShape& s) {
    return static_cast<std::size_t>(s.n) * static_cast<std::size_t>(s.h) *
           static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.c);
}

} // namespace fx
