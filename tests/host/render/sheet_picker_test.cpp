// Covers: host/render/output/sheet_picker.cpp.
#include "host/render/output/sheet_picker.h"

#include <gtest/gtest.h>
#include <ostream>

namespace host {
namespace {

// 1x1 frames carrying their index in red and green (low and high byte).
Image numbered(long long frame) {
    Image image(1, 1);
    // One byte would repeat after 256 frames; two hold indexes up to 65535, and pick() puts them
    // together again as red + 256 * green.
    image.rgba[0] = static_cast<std::uint8_t>(frame & 0xff);
    image.rgba[1] = static_cast<std::uint8_t>(frame >> 8);
    return image;
}

// Offers every frame in order, then hands the last one over again through take(), as a caller does
// that learns only at the end which frame was last. Needs actual to be at least 1.
std::vector<long long> pick(long long expected, long long actual, int count) {
    SheetPicker picker(expected, count);
    for (long long frame = 0; frame < actual; ++frame) {
        picker.offer(frame, numbered(frame));
    }
    std::vector<long long> frames;
    for (const Image& image : picker.take(actual - 1, numbered(actual - 1))) {
        frames.push_back(image.rgba[0] + 256LL * image.rgba[1]);
    }
    return frames;
}

// expected is the total announced up front, 0 when unknown; actual is how many frames really come.
struct PickCase {
    const char* label;
    long long expected;
    long long actual;
    std::vector<long long> frames;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.label;
}

class SheetPickerTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(SheetPickerTest, EvenlySpacedWithTheLastFrame) {
    EXPECT_EQ(pick(GetParam().expected, GetParam().actual, 4), GetParam().frames);
}

// Ten expected frames and four pictures give a step of 9 / 3 = 3. If the run ends at frame 4, that
// frame follows 0 and 3. If it goes on to 13, frame 6 gives way so that the count stays four.
INSTANTIATE_TEST_SUITE_P(Cases, SheetPickerTest,
                         ::testing::Values(PickCase{"AsExpected", 10, 10, {0, 3, 6, 9}},
                                           PickCase{"FewerThanWanted", 3, 3, {0, 1, 2}},
                                           PickCase{"EndedEarly", 10, 5, {0, 3, 4}},
                                           PickCase{"RanLonger", 10, 14, {0, 3, 9, 13}},
                                           PickCase{"UnknownTotal", 0, 100, {0, 32, 64, 99}},
                                           PickCase{"UnknownShort", 0, 3, {0, 1, 2}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

} // namespace
} // namespace host
