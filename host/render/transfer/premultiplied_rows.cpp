#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "host/render/transfer/premultiplied_rows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "host/render/transfer/premultiplied_rows.h"

#include <cstddef>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace host {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Rounded x * a / 255 without a division: with p = x * a + 128,
// (p + (p >> 8)) >> 8, which is (p * 257) >> 16 (both fit 16 bits).
inline std::uint8_t scaled(unsigned x, unsigned alpha) {
    const unsigned product = x * alpha + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

void premultiplyRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    // Each 16-bit lane holds two channels of a pixel: R and G, or B and A.
    // The low bytes (R, B) are scaled by alpha, the high bytes (G, A) by
    // alpha and 255, the latter leaving alpha as it is.
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::Repartition<std::uint16_t, decltype(d8)> d16;
    const hn::Repartition<std::uint32_t, decltype(d8)> d32;
    const auto lowBytes = hn::Set(d16, 0x00FF);
    const auto bias = hn::Set(d16, 128);
    const auto round = hn::Set(d16, 257);
    const auto opaqueHigh = hn::Set(d32, 255u << 16);
    const std::size_t step = hn::Lanes(d8);
    for (; i + step <= bytes; i += step) {
        const auto pixels = hn::LoadU(d8, in + i);
        const auto alpha = hn::ShiftRight<24>(hn::BitCast(d32, pixels));
        const auto alphaBoth = hn::BitCast(d16, hn::Or(alpha, hn::ShiftLeft<16>(alpha)));
        const auto alphaAndOpaque = hn::BitCast(d16, hn::Or(alpha, opaqueHigh));
        const auto pairs = hn::BitCast(d16, pixels);
        const auto low = hn::Add(hn::Mul(hn::And(pairs, lowBytes), alphaBoth), bias);
        const auto high = hn::Add(hn::Mul(hn::ShiftRight<8>(pairs), alphaAndOpaque), bias);
        const auto result =
            hn::Or(hn::MulHigh(low, round), hn::ShiftLeft<8>(hn::MulHigh(high, round)));
        hn::StoreU(hn::BitCast(d8, result), d8, out + i);
    }
#endif
    for (; i + 4 <= bytes; i += 4) {
        const unsigned alpha = in[i + 3];
        out[i] = scaled(in[i], alpha);
        out[i + 1] = scaled(in[i + 1], alpha);
        out[i + 2] = scaled(in[i + 2], alpha);
        out[i + 3] = static_cast<std::uint8_t>(alpha);
    }
}

void WritePremultipliedBottomUp(const std::uint8_t* topDown, std::uint8_t* bottomUp, int width,
                                int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        premultiplyRow(topDown + row * static_cast<std::size_t>(y),
                       bottomUp + row * static_cast<std::size_t>(height - 1 - y), row);
    }
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace host
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace host {
HWY_EXPORT(WritePremultipliedBottomUp);

void writePremultipliedBottomUp(const Image& straight, std::uint8_t* bottomUp) {
    if (straight.empty() || straight.rgba.size() < static_cast<std::size_t>(straight.width) *
                                                       static_cast<std::size_t>(straight.height) *
                                                       4) {
        return;
    }
    HWY_DYNAMIC_DISPATCH(WritePremultipliedBottomUp)
    (straight.rgba.data(), bottomUp, straight.width, straight.height);
}
} // namespace host
#endif
