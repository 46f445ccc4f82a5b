// Covers: frei0r/look_parameters.cpp, frei0r/look_renderer.cpp and behind them
//   plugin/effect_shell.cpp and fx/subject/subject_exact.cpp.
// quillo_mosaic.so with the look, driven as a file render drives it: its
// parameters as frei0r hosts list them, renders that repeat to the byte, a
// seek that starts afresh, and instances on several threads at once.
#include "frei0r_host.h"
#include "host/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace frei0rtest {
namespace {

// Holds the sample photo as packed pixels next to the loaded module. Tests that compare whole
// renders go through render(), while the others make small instances of their own and leave the
// photo alone.
class Frei0rLook : public ModuleTest {
protected:
    Frei0rLook() : ModuleTest(QUILLO_FREI0R_MODULE_PATH) {}

    void SetUp() override {
        ModuleTest::SetUp();
        std::string error;
        const std::optional<host::Image> loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
        ASSERT_TRUE(loaded) << error;
        width = static_cast<unsigned int>(loaded->width);
        height = static_cast<unsigned int>(loaded->height);
        photo.resize(static_cast<std::size_t>(width) * height);
        // The length comes from the image's own buffer, so this relies on four bytes per pixel to
        // fit photo exactly. The bytes keep their order in memory.
        std::memcpy(photo.data(), loaded->rgba.data(), loaded->rgba.size());
    }

    // The frames of a render at these times, by a new instance: the photo,
    // or upside down where `flipped` says so.
    std::vector<std::vector<std::uint32_t>> render(const std::vector<double>& times,
                                                   const std::vector<bool>& flipped = {}) const {
        // Each call starts a new instance, so nothing an earlier render left behind can reach this
        // one. Within a call the frames share the instance, and so its history.
        Frei0rInstance instance(f0r, width, height);
        std::vector<std::vector<std::uint32_t>> frames;
        for (std::size_t i = 0; i < times.size(); ++i) {
            // A list shorter than times is allowed, and the times past its end get the upright
            // photo. The default empty list therefore flips nothing.
            frames.push_back(
                instance.update(times[i], i < flipped.size() && flipped[i] ? upsideDown() : photo));
        }
        return frames;
    }

    // Row y goes to row height - 1 - y with its pixels in the same order, so the picture is
    // flipped vertically but not mirrored left to right.
    std::vector<std::uint32_t> upsideDown() const {
        std::vector<std::uint32_t> rows(photo.size());
        for (unsigned int y = 0; y < height; ++y) {
            std::copy_n(&photo[static_cast<std::size_t>(y) * width], width,
                        &rows[static_cast<std::size_t>(height - 1 - y) * width]);
        }
        return rows;
    }

    std::vector<std::uint32_t> photo;
    unsigned int width = 0;
    unsigned int height = 0;
};

// One expected parameter. Its position in the array is the index the host passes, so the order of
// the entries is part of what is tested.
struct ParamCase {
    const char* name;
    int type;
    double defaultValue;
};

TEST_F(Frei0rLook, ListsEveryParameterOfTheLookAndTheShellThenBpmAndSeed) {
    const ParamCase expected[] = {
        {"Tile Size", f0r::kParamDouble, 0.45},   {"Show", f0r::kParamDouble, 0.85},
        {"White Tiles", f0r::kParamDouble, 0.25}, {"Flip Speed", f0r::kParamDouble, 0.40},
        {"Beat Flip", f0r::kParamBool, 0.0},      {"Threshold", f0r::kParamDouble, 0.45},
        {"Negative", f0r::kParamBool, 1.0},       {"Tile Color", f0r::kParamDouble, 0.0},
        {"Grid Lines", f0r::kParamDouble, 0.5},   {"Scanlines", f0r::kParamDouble, 0.55},
        {"Mix", f0r::kParamDouble, 1.0},          {"Person", f0r::kParamDouble, 0.0},
        {"Edge Soft", f0r::kParamDouble, 0.25},   {"BPM", f0r::kParamDouble, 0.4},
        {"Seed", f0r::kParamDouble, 0.0},
    };
    f0r::PluginInfo plugin{};
    f0r.getPluginInfo(&plugin);
    // Must be fatal: the loop below runs to numParams and indexes expected with it, so a larger
    // count would read past the array.
    ASSERT_EQ(plugin.numParams, static_cast<int>(std::size(expected)));
    // Nothing is set on this instance, so the values read from it are the defaults.
    Frei0rInstance instance(f0r, 16, 16);
    for (int i = 0; i < plugin.numParams; ++i) {
        const ParamCase& c = expected[i];
        f0r::ParamInfo info{};
        f0r.getParamInfo(&info, i);
        ASSERT_NE(info.name, nullptr) << i;
        EXPECT_STREQ(info.name, c.name) << i;
        EXPECT_EQ(info.type, c.type) << c.name;
        ASSERT_NE(info.explanation, nullptr) << c.name;
        EXPECT_GT(std::strlen(info.explanation), 0u) << c.name;
        // No parameter defaults to -1, so a getter that writes nothing fails the comparison below.
        double value = -1.0;
        f0r.getParamValue(instance.handle(), &value, i);
        // The tolerance lets a default pass through float on its way: 0.45 comes back as about
        // 0.44999999.
        EXPECT_NEAR(value, c.defaultValue, 1e-6) << c.name;
    }
    f0r::ParamInfo colour{};
    // Index 7 is Tile Color in the list above. Its five colours sit a quarter apart on the 0 to 1
    // scale, and the explanation has to spell that out for the host's user.
    f0r.getParamInfo(&colour, 7);
    EXPECT_STREQ(colour.explanation,
                 "Red at 0.00, Blue at 0.25, Black at 0.50, Yellow at 0.75, Green at 1.00");
    f0r::ParamInfo size{};
    f0r.getParamInfo(&size, 0);
    EXPECT_STREQ(size.explanation, "40 px to 240 px");
}

TEST_F(Frei0rLook, ValuesOutsideTheirRangeAreClampedAndNanIgnored) {
    Frei0rInstance instance(f0r, 16, 16);
    // Infinity comes last on purpose. It leaves the parameter at 1.0, and the NaN check after the
    // loop expects to find that value still there.
    const std::pair<double, double> cases[] = {
        {5.0, 1.0}, {-3.0, 0.0}, {std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto& [given, kept] : cases) {
        // The parameter handle is not a pointer to const, so the const has to be cast away to pass
        // the address.
        f0r.setParamValue(instance.handle(), const_cast<double*>(&given), 0);
        double value = -1.0;
        f0r.getParamValue(instance.handle(), &value, 0);
        EXPECT_EQ(value, kept) << given;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f0r.setParamValue(instance.handle(), const_cast<double*>(&nan), 0);
    double value = -1.0;
    f0r.getParamValue(instance.handle(), &value, 0);
    EXPECT_EQ(value, 1.0) << "NaN changed the value infinity left";
    // Still draws with them.
    EXPECT_EQ(instance.update(0.0, patternFrame(16, 16, 1)).size(), 256u);
}

TEST_F(Frei0rLook, DrawsFramesOfEverySizeWithoutAWord) {
    // From one pixel up, rows of any byte count; 400x300 and 360x288 are
    // webcam sizes.
    const std::pair<unsigned int, unsigned int> sizes[] = {
        {1, 1}, {2, 3}, {7, 1}, {1, 9}, {400, 300}, {360, 288}, {361, 289}};
    for (const auto& [w, h] : sizes) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        ::testing::internal::CaptureStderr();
        std::vector<std::vector<std::uint32_t>> frames;
        {
            Frei0rInstance instance(f0r, w, h);
            ASSERT_NE(instance.handle(), nullptr) << name;
            for (const double time : {0.0, 0.04}) {
                frames.push_back(instance.update(time, patternFrame(w, h, 5)));
            }
        }
        EXPECT_EQ(moduleLines(::testing::internal::GetCapturedStderr()), std::vector<std::string>{})
            << name;
        EXPECT_NE(frames[0], patternFrame(w, h, 5)) << name << ": the look drew nothing";
    }
}

TEST_F(Frei0rLook, TheSameRenderTwiceGivesTheSameBytes) {
    // Eight frames at 25 per second, so the comparison also covers any state carried from one
    // frame to the next.
    const std::vector<double> times = {0.0, 0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28};
    const auto first = render(times);
    // A module that handed its input straight back would also repeat to the byte, so the first
    // frame must differ from the photo.
    EXPECT_NE(first[0], photo) << "the look drew nothing";
    EXPECT_EQ(render(times), first);
}

// Checks that a step back in time drops the history. The frames before the seek are upside down,
// so any trace of them in the result would show up as a difference from an upright render.
TEST_F(Frei0rLook, ASeekBackDrawsTheFrameAsARenderFromThereWould) {
    const std::vector<std::vector<std::uint32_t>> fromThere = render({2.0});
    // Other pictures from 3 s, then back to 2 s: smoothed over the frames
    // before it, the frame would differ; after the seek it is the frame of a
    // render that starts there.
    const std::vector<std::vector<std::uint32_t>> seeking =
        render({3.0, 3.04, 3.08, 2.0}, {true, true, true, false});
    // Only the last frame matters here: the one at 2.0 s, drawn after three flipped ones.
    EXPECT_EQ(seeking.back(), fromThere.front());
    // And a step on from the seek is the next frame of that render.
    EXPECT_EQ(render({3.0, 2.0, 2.04}, {true, false, false}).back(), render({2.0, 2.04}).back());
}

TEST_F(Frei0rLook, InstancesOnSeveralThreadsDrawWhatOneThreadDraws) {
    constexpr int kThreads = 3;
    constexpr int kFrames = 4;
    // What each thread's instance draws when nothing else runs, by its width.
    std::map<std::pair<unsigned int, long>, std::vector<std::uint32_t>> alone;
    // Sizes, times and seeds repeat the formulas in wrongFramesOnThreads and must change together
    // with them, or the stored frames would belong to other inputs.
    for (int t = 0; t < kThreads; ++t) {
        const unsigned int w = 32 + 8 * static_cast<unsigned int>(t);
        const unsigned int h = 24 + 16 * static_cast<unsigned int>(t);
        Frei0rInstance instance(f0r, w, h);
        for (int frame = 0; frame < kFrames; ++frame) {
            // The width alone identifies the thread, since the three use 32, 40 and 48.
            alone[{w, frame}] = instance.update(
                0.2 * frame, patternFrame(w, h, static_cast<std::uint32_t>(t * 100 + frame)));
        }
    }
    const auto expected = [&](const std::vector<std::uint32_t>&, unsigned int w, unsigned int,
                              double time) {
        // Turns the time back into a frame number. Frame 3 is sent as 0.2 * 3, a little over 0.6
        // in binary, and rounding gives 3 again. at() never inserts, so the threads can look
        // frames up at the same time.
        return alone.at({w, std::lround(time / 0.2)});
    };
    EXPECT_EQ(wrongFramesOnThreads(f0r, kThreads, kFrames, expected),
              std::vector<int>(kThreads, 0));
}

} // namespace
} // namespace frei0rtest
