// Covers: frei0r/gpu_frame.cpp, frei0r/instance.cpp, frei0r/look_renderer.cpp.
// quillo_mosaic.so against the same layer built with the frame's trip as it
// was (tests/support/row_turning_gpu_frame.cpp: rows turned over on the CPU
// both ways), both loaded in this process: every frame of a render must come
// out the same to the byte, over frame sizes, the person modes, alpha, and
// times with a seek.
#include "frei0r_host.h"
#include "host/image_io.h"
#include "host/image_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace frei0rtest {
namespace {

// "Person": Auto, AI Person, Input Alpha, Whole Frame.
constexpr double kAuto = 0.0;
constexpr double kAiPerson = 1.0 / 3.0;
constexpr double kInputAlpha = 2.0 / 3.0;
constexpr double kWholeFrame = 1.0;
constexpr int kPersonParam = 11;
constexpr int kNegativeParam = 6;

struct FrameCase {
    unsigned int width;
    unsigned int height;
    double person;
    bool negative;
    // The photo's alpha replaced by a ramp across it.
    bool alphaRamp;
    std::vector<double> times;
};

std::string nameOf(const FrameCase& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%ux%u person %.2f%s%s", c.width, c.height, c.person,
                  c.negative ? " negative" : "", c.alphaRamp ? " alpha ramp" : "");
    return text;
}

// The photo stretched over the frame, top row first as frei0r hosts hand it.
std::vector<std::uint32_t> photoFrame(const host::Image& photo, const FrameCase& c) {
    const host::Image frame =
        host::resampleBilinear(photo, static_cast<int>(c.width), static_cast<int>(c.height));
    std::vector<std::uint32_t> pixels(std::size_t{c.width} * c.height);
    std::memcpy(pixels.data(), frame.rgba.data(), frame.rgba.size());
    if (c.alphaRamp) {
        for (std::size_t y = 0; y < c.height; ++y) {
            for (std::size_t x = 0; x < c.width; ++x) {
                auto* bytes = reinterpret_cast<std::uint8_t*>(&pixels[y * c.width + x]);
                bytes[3] = static_cast<std::uint8_t>((x * 255 + y * 97) / (c.width + c.height));
            }
        }
    }
    return pixels;
}

std::vector<std::vector<std::uint32_t>> render(const Frei0rFunctions& f0r, const FrameCase& c,
                                               const std::vector<std::uint32_t>& in) {
    Frei0rInstance instance(f0r, c.width, c.height);
    EXPECT_NE(instance.handle(), nullptr);
    if (instance.handle() == nullptr) {
        return {};
    }
    double person = c.person;
    double negative = c.negative ? 1.0 : 0.0;
    f0r.setParamValue(instance.handle(), &person, kPersonParam);
    f0r.setParamValue(instance.handle(), &negative, kNegativeParam);
    std::vector<std::vector<std::uint32_t>> frames;
    for (const double time : c.times) {
        frames.push_back(instance.update(time, in));
    }
    return frames;
}

// Sizes from one pixel to 4K: odd widths and heights, tall and wide frames
// (the square and the landscape network), 720p and 1080p; every mode, on
// times that step, stand still and jump back (a seek).
const FrameCase kCases[] = {
    {1, 1, kAuto, true, false, {0.0, 0.04}},
    {3, 200, kAiPerson, true, false, {0.0, 0.04}},
    {37, 29, kAiPerson, false, true, {0.0, 0.04, 0.08}},
    {360, 288, kAuto, true, false, {0.0, 0.04, 0.08, 0.02}},
    {400, 300, kInputAlpha, true, true, {0.0, 0.5}},
    {853, 480, kAiPerson, true, false, {0.0, 0.04, 1.3}},
    {1280, 720, kAiPerson, true, false, {0.0, 0.04, 0.08, 0.5, 0.1}},
    {1280, 720, kWholeFrame, false, false, {0.0, 0.04}},
    {1080, 1920, kAiPerson, true, false, {0.0, 0.04}},
    {1920, 1080, kAuto, true, true, {0.0, 0.04}},
    {1920, 1080, kWholeFrame, true, false, {0.0}},
    {3840, 2160, kAiPerson, true, false, {0.0}},
};

class Frei0rSameFrames : public ModuleTest {
protected:
    Frei0rSameFrames()
        : ModuleTest(QUILLO_FREI0R_MODULE_PATH), reference(QUILLO_FREI0R_ROW_TURNING_MODULE_PATH) {}

    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(reference.loaded()) << reference.error();
        std::string error;
        loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
        ASSERT_TRUE(loaded) << error;
    }

    LoadedModule reference;
    std::optional<host::Image> loaded;
};

// The first byte that differs, as "frame 2, byte 1234 (pixel 308 row 1): 17, was 16".
std::string firstDifference(const std::vector<std::vector<std::uint32_t>>& frames,
                            const std::vector<std::vector<std::uint32_t>>& was,
                            unsigned int width) {
    for (std::size_t f = 0; f < frames.size() && f < was.size(); ++f) {
        const auto* now = reinterpret_cast<const std::uint8_t*>(frames[f].data());
        const auto* before = reinterpret_cast<const std::uint8_t*>(was[f].data());
        for (std::size_t i = 0; i < frames[f].size() * 4 && i < was[f].size() * 4; ++i) {
            if (now[i] != before[i]) {
                const std::size_t pixel = i / 4;
                return "frame " + std::to_string(f) + ", byte " + std::to_string(i) + " (pixel " +
                       std::to_string(pixel % width) + " row " + std::to_string(pixel / width) +
                       "): " + std::to_string(now[i]) + ", was " + std::to_string(before[i]);
            }
        }
    }
    return "none";
}

TEST_F(Frei0rSameFrames, EveryFrameIsTheReferencesToTheByte) {
    for (const FrameCase& c : kCases) {
        const auto in = photoFrame(*loaded, c);
        const auto frames = render(f0r, c, in);
        const auto was = render(reference.f0r(), c, in);
        ASSERT_EQ(frames.size(), c.times.size()) << nameOf(c);
        ASSERT_EQ(was.size(), c.times.size()) << nameOf(c);
        EXPECT_TRUE(frames == was)
            << nameOf(c) << ": first difference at " << firstDifference(frames, was, c.width);
    }
}

} // namespace
} // namespace frei0rtest
