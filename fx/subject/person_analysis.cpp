/*
 * Turns the network's probabilities for one frame into mask bytes and the person fields of a
 * result record. fillInput prepares the network input and counts transparent pixels; analyse takes
 * both back along with the network's output. The probabilities are first blended with the mask
 * kept from the previous call, and region search, luma levels, coverage and mask bytes read that
 * blended copy, not the raw values. The blended mask is then kept for the next call, so frames
 * have to arrive in playing order, with forgetPrevious between unrelated ones.
 */
#include "fx/subject/person_analysis.h"

#include "fx/subject/head_estimate.h"
#include "fx/subject/luma_histogram.h"
#include "fx/subject/person_region.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fx {

namespace {

bool isPerson(float value) {
    return value >= 0.5f;
}

// cur clamped to [0, 1] as a byte, halves away from zero. NaN, which a
// faulty network could give, becomes 0 instead of an undefined conversion.
std::uint8_t maskByte(float value) {
    // Negated on purpose: NaN fails every comparison, so it takes this branch along with zero and
    // negative values.
    if (!(value > 0.0f)) {
        return 0;
    }
    // 0.5 gives 127.5 and rounds to 128; anything above 1 gives 255.
    return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

// Box and head are copied from a fresh SubjectResult, so their defaults stay defined in one place.
// Luma levels, coverage and maskChange are left as they are.
void clearPerson(SubjectResult& record) {
    const SubjectResult defaults;
    record.hasPerson = false;
    std::copy(std::begin(defaults.box), std::end(defaults.box), record.box);
    std::copy(std::begin(defaults.head), std::end(defaults.head), record.head);
    record.hasFace = false;
    std::fill(std::begin(record.face), std::end(record.face), 0.0f);
    record.faceScore = 0.0f;
}

} // namespace

std::int32_t PersonAnalysis::fillInput(const std::uint8_t* rgba, std::int32_t width,
                                       std::int32_t height, float* input) {
    constexpr float kScale = 1.0f / 255.0f;
    std::int32_t transparent = 0;
    for (std::int32_t r = 0; r < height; ++r) {
        // The image comes from GL with its rows bottom-up; tensors run top-down.
        const std::uint8_t* src = rgba + static_cast<std::size_t>(height - 1 - r) * width * 4;
        float* dst = input + static_cast<std::size_t>(r) * width * 3;
        for (std::int32_t c = 0; c < width; ++c, src += 4, dst += 3) {
            dst[0] = static_cast<float>(src[0]) * kScale;
            dst[1] = static_cast<float>(src[1]) * kScale;
            dst[2] = static_cast<float>(src[2]) * kScale;
            if (src[3] < 128) {
                ++transparent;
            }
        }
    }
    return transparent;
}

void PersonAnalysis::analyse(const float* probabilities, const float* input, std::int32_t width,
                             std::int32_t height, std::int32_t transparentCount,
                             SubjectResult& record, std::vector<std::uint8_t>& maskBytes) {
    if (width <= 0 || height <= 0) {
        // Nothing analysed: no person, and no mask to divide by.
        clearPerson(record);
        record.coverage = 0.0f;
        record.maskChange = 0.0f;
        record.inputHasAlpha = false;
        maskBytes.clear();
        return;
    }
    const std::int32_t pixelCount = width * height;
    const auto count = static_cast<std::size_t>(pixelCount);

    // Temporal smoothing: confident values are taken almost whole, uncertain
    // ones move only part of the way, which calms flicker at the edges.
    cur_.assign(probabilities, probabilities + count);
    // forgetPrevious sets the kept size to 0 x 0, which no frame reaching this point can match, so
    // a cut, a first frame and a size change all skip the blend.
    if (width == prevWidth_ && height == prevHeight_) {
        float changeSum = 0.0f;
        for (std::size_t i = 0; i < count; ++i) {
            const float v = cur_[i];
            const float p = prevMask_[i];
            const float d = v - p;
            changeSum += std::fabs(d);
            // The weight is 1 at v = 0 or 1 and 0.35 at v = 0.5. With p = 0.5 and v = 0.9 it is
            // 0.35 + 0.65 * 0.8 = 0.87, so the result is 0.848.
            cur_[i] = p + d * (0.35f + 0.65f * std::fabs(2.0f * v - 1.0f));
        }
        record.maskChange = changeSum / static_cast<float>(pixelCount);
    } else {
        record.maskChange = 0.0f;
    }
    // Mask and size change together, so an abandoned frame leaves them consistent.
    prevMask_.assign(cur_.begin(), cur_.end());
    prevWidth_ = width;
    prevHeight_ = height;

    const PersonRegion best = findLargestRegion(cur_.data(), width, height, labels_, stack_);

    LumaHistogram all{};
    LumaHistogram person{};
    std::int32_t personPixels = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float* rgb = input + i * 3;
        const std::int32_t bin = lumaBin(rgb[0], rgb[1], rgb[2]);
        ++all[static_cast<std::size_t>(bin)];
        if (isPerson(cur_[i])) {
            ++person[static_cast<std::size_t>(bin)];
            ++personPixels;
        }
    }
    lumaLevels(all, pixelCount, record.frameLuma);
    // A 256 x 144 mask has 36864 pixels, and 36864 / 400 = 92, so 93 person pixels are needed.
    // Below that the person takes the whole frame's levels.
    if (personPixels > pixelCount / 400) {
        lumaLevels(person, personPixels, record.personLuma);
    } else {
        std::copy(std::begin(record.frameLuma), std::end(record.frameLuma), record.personLuma);
    }

    record.inputHasAlpha = transparentCount > pixelCount / 200;
    record.coverage = static_cast<float>(personPixels) / static_cast<float>(pixelCount);

    // Tests the largest region alone, while coverage counts person pixels of all regions, so
    // scattered specks can give a coverage above 0 without a person.
    if (best.size > pixelCount / 400) {
        record.hasPerson = true;
        regionBox(best, width, height, record.box);
        // labels_ still holds what findLargestRegion wrote, and best.label tells this region's
        // pixels from the others.
        estimateHead(best, labels_.data(), width, height, record.head);
    } else {
        clearPerson(record);
    }

    maskBytes.resize(count);
    for (std::int32_t r = 0; r < height; ++r) {
        const float* src = cur_.data() + static_cast<std::size_t>(r) * width;
        // Rows are turned back to bottom-up, undoing the flip in fillInput.
        std::uint8_t* dst = maskBytes.data() + static_cast<std::size_t>(height - 1 - r) * width;
        for (std::int32_t c = 0; c < width; ++c) {
            dst[c] = maskByte(src[c]);
        }
    }
}

} // namespace fx
