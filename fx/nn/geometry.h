#pragma once

#include "fx/nn/model_desc.h"

#include <cstdint>

namespace fx {

// Leading padding of a sliding window. Same splits the total with the
// smaller half before; Valid pads nothing. 64-bit so that no table value can
// overflow.
inline std::int64_t padBefore(std::int32_t paddingWord, std::int64_t outSize, std::int64_t stride,
                              std::int64_t kernel, std::int64_t inSize) {
    if (paddingWord != static_cast<std::int32_t>(Padding::Same)) {
        return 0;
    }
    const std::int64_t total = (outSize - 1) * stride + kernel - inSize;
    return total > 0 ? total / 2 : 0;
}

// Leading padding of a transposed convolution, always derived from the sizes.
inline std::int64_t transposePadBefore(std::int64_t outSize, std::int64_t stride,
                                       std::int64_t kernel, std::int64_t inSize) {
    const std::int64_t total = kernel + stride * (inSize - 1) - outSize;
    return total > 0 ? total / 2 : 0;
}

} // namespace fx
