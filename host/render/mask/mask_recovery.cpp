/*
 * Inverts the tile look numerically to get a mask value per pixel. recoverMask takes the brighter
 * of two renders as a channel sum, asks borderShadingAt how the tile border altered that pixel,
 * undoes this, and scales the result between the black and light tone sums. The constants and
 * geometry have to match what the look draws, or the mask comes out shifted in brightness near
 * borders or overall.
 */
#include "host/render/mask/mask_recovery.h"

#include "effects/mosaic/mosaic_geometry.h"
#include "effects/mosaic/mosaic_params.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace host {
namespace {

// Channel sums of the look's fixed colours.
constexpr float kBlackTileSum = 0.05f + 0.05f + 0.05f;
constexpr float kLightToneSum = 0.933f + 0.925f + 0.92f;
constexpr float kGroutSum = 0.03f + 0.0f + 0.01f;

// Below this alpha, dividing by it loses the colour in float noise.
constexpr float kMinAlpha = 1.0f / 4096.0f;

// The edges may be given in falling order: with edge0 = w and edge1 = 0 the result is 1 at x = 0
// and 0 from x = w on. Equal edges would divide by zero.
float smoothstep(float edge0, float edge1, float x) {
    const float s = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

// Undoes the premultiplication: a colour sum of 0.6 at alpha 0.5 gives 1.2.
float channelSum(const std::vector<float>& rgba, std::size_t pixel) {
    const float alpha = rgba[pixel * 4 + 3];
    if (alpha < kMinAlpha) {
        return 0.0f;
    }
    return (rgba[pixel * 4] + rgba[pixel * 4 + 1] + rgba[pixel * 4 + 2]) / alpha;
}

} // namespace

float largestTileSize(int width, int height) {
    // Same float steps as the shader: mix(lo, hi, 1), which is hi, times the output scale.
    const float scale = static_cast<float>(std::min(width, height)) / mosaic::kReferenceSide;
    return mosaic::rowOf(mosaic::Param::TileSize).range.hi * scale;
}

BorderShading borderShadingAt(int x, int rowFromTop, int width, int height) {
    const float size = largestTileSize(width, height);
    const float gx = static_cast<float>(x) + 0.5f;
    const float gy = static_cast<float>(rowFromTop) + 0.5f;
    // Position inside the tile from 0 to 1, with the grid starting at the top left corner. For a
    // tile size of 40, x = 50 gives 50.5 / 40 = 1.2625, so fx is 0.2625.
    const float fx = gx / size - std::floor(gx / size);
    const float fy = gy / size - std::floor(gy / size);
    const float edge = std::min({fx, fy, 1.0f - fx, 1.0f - fy});
    BorderShading shading;
    shading.bevel = 1.0f - mosaic::kBevelDepth * smoothstep(mosaic::kBevelWidth, 0.0f, edge);
    // edge is a fraction of a tile while the softness is in pixels, hence the division by size.
    shading.seam = 1.0f - smoothstep(0.0f, mosaic::kSeamSoftness / size, edge);
    return shading;
}

GreyImage recoverMask(const std::vector<float>& negativeOn, const std::vector<float>& negativeOff,
                      int width, int height) {
    GreyImage mask(width, height);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (negativeOn.size() < count * 4 || negativeOff.size() < count * 4) {
        return mask;
    }
    for (int y = 0; y < height; ++y) {
        // Read-back rows start at the bottom: with height 4, y = 0 is row 3 from the top. Both the
        // shading and the output index need the flipped row.
        const int rowFromTop = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const std::size_t pixel =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x);
            if (negativeOn[pixel * 4 + 3] < kMinAlpha) {
                continue;
            }
            // Where the mask is above 0, the light tone gives the larger sum, so the maximum picks
            // the right render without knowing which one it was.
            const float drawn =
                std::max(channelSum(negativeOn, pixel), channelSum(negativeOff, pixel));
            const BorderShading shading = borderShadingAt(x, rowFromTop, width, height);
            // Undo the grout mix, then the bevel; a pixel centred on a border
            // keeps almost nothing of the tile, which the clamp below bounds.
            const float keep = std::max(1.0f - shading.seam, 1e-3f);
            // Inverse of drawn = tile * bevel * (1 - seam) + grout * seam. With tile 1.0, bevel
            // 0.8 and seam 0.5, drawn is 0.4 + 0.02 = 0.42, and (0.42 - 0.02) / 0.5 / 0.8 is 1.0
            // again.
            const float tile = (drawn - kGroutSum * shading.seam) / keep / shading.bevel;
            const float value = (tile - kBlackTileSum) / (kLightToneSum - kBlackTileSum);
            mask.values[static_cast<std::size_t>(rowFromTop) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
        }
    }
    return mask;
}

} // namespace host
