/*
 * Moves tensor values around without arithmetic, placing a block inside zeros, copying a flat run
 * or joining two inputs. Channels are stored innermost, so a pixel is one contiguous run that
 * memcpy can move whole. The buffers of input and output must not overlap.
 */
#include "fx/nn/kernels.h"
#include "fx/nn/op_params.h"

#include <algorithm>
#include <cstring>

namespace fx {

void pad(const OpRecord& record, TensorIn in, TensorOut out) {
    const PadParams params = PadParams::of(record);
    const std::size_t rowsBefore = static_cast<std::size_t>(params.rowsBefore);
    const std::size_t columnsBefore = static_cast<std::size_t>(params.columnsBefore);
    const std::size_t channelsBefore = static_cast<std::size_t>(params.channelsBefore);
    const std::size_t inH = static_cast<std::size_t>(in.shape.h);
    const std::size_t inW = static_cast<std::size_t>(in.shape.w);
    const std::size_t inC = static_cast<std::size_t>(in.shape.c);
    const std::size_t outW = static_cast<std::size_t>(out.shape.w);
    const std::size_t outC = static_cast<std::size_t>(out.shape.c);

    // Clears the border too: the copies below touch only the inner block, and the buffer may still
    // hold an earlier result.
    std::fill(out.data, out.data + elementCount(out.shape), 0.0f);
    for (std::size_t iy = 0; iy < inH; ++iy) {
        for (std::size_t ix = 0; ix < inW; ++ix) {
            // With outW 6, outC 3 and one row and one column before, input pixel (0, 0) lands at
            // (1 * 6 + 0 + 1) * 3 = 21.
            const std::size_t target =
                ((iy + rowsBefore) * outW + ix + columnsBefore) * outC + channelsBefore;
            std::memcpy(out.data + target, in.data + (iy * inW + ix) * inC, inC * sizeof(float));
        }
    }
}

void reshape(TensorIn in, TensorOut out) {
    // The smaller count bounds both the read and the write.
    const std::size_t count = std::min(elementCount(in.shape), elementCount(out.shape));
    std::memcpy(out.data, in.data, count * sizeof(float));
}

void concat(const OpRecord& record, TensorIn a, TensorIn b, TensorOut out) {
    const std::size_t countA = elementCount(a.shape);
    const std::size_t countB = elementCount(b.shape);
    if (!ConcatParams::of(record).alongChannels()) {
        // Flat join: correct whenever every dimension outside the axis is 1.
        std::memcpy(out.data, a.data, countA * sizeof(float));
        std::memcpy(out.data + countA, b.data, countB * sizeof(float));
        return;
    }
    const std::size_t channelsA = static_cast<std::size_t>(a.shape.c);
    const std::size_t channelsB = static_cast<std::size_t>(b.shape.c);
    // Both inputs must hold this many pixels, and channelsA must not be zero.
    const std::size_t pixels = countA / channelsA;
    float* target = out.data;
    // With channelsA 2 and channelsB 1, [1 2 3 4] and [5 6] join to [1 2 5 3 4 6].
    for (std::size_t p = 0; p < pixels; ++p) {
        std::memcpy(target, a.data + p * channelsA, channelsA * sizeof(float));
        target += channelsA;
        std::memcpy(target, b.data + p * channelsB, channelsB * sizeof(float));
        target += channelsB;
    }
}

} // namespace fx
