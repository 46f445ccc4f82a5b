// Covers: frei0r/entry_points.cpp, frei0r/instance.cpp, frei0r/gpu_frame.cpp,
//   frei0r/frame_size.cpp, frei0r/diagnostics.cpp (with the copy renderer).
// The module's own path (context, upload, read-back, host calls) driven as
// ffmpeg, MLT and GStreamer drive it. With a copy as its renderer, every
// frame must come back as it went in.
#include "frei0r_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace frei0rtest {
namespace {

// Drives the loaded module through the function table f0r that the base fixture provides, from
// plain queries to construction, parameters and updates. The drawing tests make a pattern frame,
// send it through an instance and compare the result with what went in, word by word. The tests
// about frame sizes also capture stderr, where the module reports what it refuses, and compare
// those lines exactly.
class Frei0rModule : public ModuleTest {
protected:
    Frei0rModule() : ModuleTest(QUILLO_FREI0R_COPY_MODULE_PATH) {}
};

TEST_F(Frei0rModule, DescribesAFilterOnRgbaFrames) {
    // Before "::" the name f0r is looked up among namespaces and types, so the fixture's member
    // f0r, used on the next line, does not hide the namespace.
    f0r::PluginInfo info{};
    f0r.getPluginInfo(&info);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, "Quillo Mosaic");
    // Fatal on null, because strlen on the next line reads through the pointer.
    ASSERT_NE(info.author, nullptr);
    EXPECT_GT(std::strlen(info.author), 0u);
    ASSERT_NE(info.explanation, nullptr);
    EXPECT_EQ(info.pluginType, f0r::kPluginTypeFilter);
    EXPECT_EQ(info.colorModel, f0r::kColorModelRgba8888);
    EXPECT_EQ(info.frei0rVersion, f0r::kApiMajorVersion);
    EXPECT_EQ(info.majorVersion, QUILLO_VERSION_MAJOR);
    EXPECT_EQ(info.minorVersion, QUILLO_VERSION_MINOR);
    EXPECT_EQ(info.numParams, 0);
    // Has no expectation to go with it: the call just has to return without touching the null
    // pointer.
    f0r.getPluginInfo(nullptr);
}

TEST_F(Frei0rModule, ParameterQueriesOutsideTheTableChangeNothing) {
    // The module reports no parameters, so even index 0 is already past the end of its table.
    for (const int index : {-1, 0, 1, 1000}) {
        f0r::ParamInfo info{"untouched", 77, "untouched"};
        f0r.getParamInfo(&info, index);
        EXPECT_STREQ(info.name, "untouched") << index;
        EXPECT_EQ(info.type, 77) << index;
        f0r.getParamInfo(nullptr, index);

        Frei0rInstance instance(f0r, 16, 16);
        double value = 0.25;
        // The same variable is sent and read back, so a get that wrote a zero or some other
        // default would show as a change from 0.25.
        f0r.setParamValue(instance.handle(), &value, index);
        f0r.getParamValue(instance.handle(), &value, index);
        EXPECT_EQ(value, 0.25) << index;
        f0r.setParamValue(instance.handle(), nullptr, index);
        f0r.getParamValue(nullptr, &value, index);
    }
}

struct FrameSizeCase {
    unsigned int width;
    unsigned int height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FrameSizeCase. A failing case then prints as 8x1024 instead of raw bytes.
void PrintTo(const FrameSizeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

// Adds the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class Frei0rRoundTrip : public Frei0rModule, public ::testing::WithParamInterface<FrameSizeCase> {};

TEST_P(Frei0rRoundTrip, GivesBackTheInputBytesExactly) {
    const auto [width, height] = GetParam();
    Frei0rInstance instance(f0r, width, height);
    ASSERT_NE(instance.handle(), nullptr);
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        // The third argument moves on with the frame, 8, 9 and 10 at width 8, rather than
        // repeating one input three times.
        const std::vector<std::uint32_t> in = patternFrame(width, height, frame + width);
        EXPECT_EQ(instance.update(frame / 25.0, in), in) << "frame " << frame;
    }
}

TEST_P(Frei0rRoundTrip, DrawsIntoTheFrameItReads) {
    const auto [width, height] = GetParam();
    Frei0rInstance instance(f0r, width, height);
    ASSERT_NE(instance.handle(), nullptr);
    const std::vector<std::uint32_t> in = patternFrame(width, height, 7);
    std::vector<std::uint32_t> frame = in;
    // Input and output are one buffer here, so the pixels must all be taken in before the first
    // result is written over them. The raw function is called because the wrapper's update hands
    // back a separate vector.
    f0r.update(instance.handle(), 0.0, frame.data(), frame.data());
    EXPECT_EQ(frame, in);
}

// Odd widths take rows of no multiple of 4, 8 or 64 bytes both ways; 400x300
// and 360x288 are webcam sizes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Frei0rRoundTrip,
    ::testing::Values(FrameSizeCase{8, 8}, FrameSizeCase{64, 48}, FrameSizeCase{328, 200},
                      FrameSizeCase{8, 1024}, FrameSizeCase{1, 1}, FrameSizeCase{1, 7},
                      FrameSizeCase{7, 1}, FrameSizeCase{3, 5}, FrameSizeCase{400, 300},
                      FrameSizeCase{360, 288}, FrameSizeCase{361, 289}),
    [](const ::testing::TestParamInfo<FrameSizeCase>& param) {
        // Ends up in the test's name, where GoogleTest takes letters, digits and underscores, and
        // must differ for each size in the list.
        return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
    });

TEST_F(Frei0rModule, InstancesOnSeveralThreadsEachGetTheirOwnFramesBack) {
    const auto unchanged = [](const std::vector<std::uint32_t>& in, unsigned int, unsigned int,
                              double) { return in; };
    // The answer has one entry per thread, so a failure shows which of the four got wrong frames.
    EXPECT_EQ(wrongFramesOnThreads(f0r, 4, 6, unchanged), std::vector<int>(4, 0));
}

TEST_F(Frei0rModule, DrawsFramesAsLargeAsTheGlDrawsExactly) {
    const int largest = largestGlFrameEdge();
    ASSERT_GT(largest, 0) << "no OpenGL context for the test";
    const auto edge = static_cast<unsigned int>(largest);
    // One side at the limit and the other at 1 tests both directions cheaply: with a limit of
    // 16384 a frame takes 64 KiB, where a square one would take 1 GiB.
    for (const FrameSizeCase size : {FrameSizeCase{edge, 1}, FrameSizeCase{1, edge}}) {
        ::testing::internal::CaptureStderr();
        Frei0rInstance instance(f0r, size.width, size.height);
        const std::vector<std::uint32_t> in = patternFrame(size.width, size.height, 9);
        const std::vector<std::uint32_t> out = instance.update(0.0, in);
        // Silence is what proves the frame was drawn. A refused frame passes through unchanged, so
        // the comparison of pixels below would hold for it too.
        EXPECT_EQ(moduleLines(::testing::internal::GetCapturedStderr()), std::vector<std::string>{})
            << size.width << "x" << size.height;
        EXPECT_EQ(out, in) << size.width << "x" << size.height;
    }
}

TEST_F(Frei0rModule, PassesFramesBeyondTheGlThroughSayingSoOncePerInstance) {
    const int largest = largestGlFrameEdge();
    ASSERT_GT(largest, 0) << "no OpenGL context for the test";
    // One pixel over the limit is the smallest size to be refused. With a limit of 16384 the first
    // case is 16385x2.
    const auto beyond = static_cast<unsigned int>(largest) + 1;
    for (const FrameSizeCase size : {FrameSizeCase{beyond, 2}, FrameSizeCase{3, beyond}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        const std::string line = "quillo_mosaic: frame size " + name +
                                 " refused: this OpenGL draws at most " + std::to_string(largest) +
                                 " pixels a side; frames pass through unchanged";
        ::testing::internal::CaptureStderr();
        {
            // Two instances of the size, three frames each: one line each.
            Frei0rInstance first(f0r, size.width, size.height);
            Frei0rInstance second(f0r, size.width, size.height);
            ASSERT_NE(first.handle(), nullptr) << name;
            ASSERT_NE(second.handle(), nullptr) << name;
            for (std::uint32_t frame = 0; frame < 3; ++frame) {
                const std::vector<std::uint32_t> in = patternFrame(size.width, size.height, frame);
                EXPECT_EQ(first.update(frame / 25.0, in), in) << name << " frame " << frame;
                EXPECT_EQ(second.update(frame / 25.0, in), in) << name << " frame " << frame;
            }
        }
        // Both instances are gone by now, so lines printed on destruction would be counted as
        // well. A notice kept once for the whole module would give one line, and one per frame
        // would give six.
        EXPECT_EQ(moduleLines(::testing::internal::GetCapturedStderr()),
                  (std::vector<std::string>{line, line}));
    }
}

TEST_F(Frei0rModule, RefusesFramesWithoutPixelsWithOneLineEach) {
    for (const FrameSizeCase size :
         {FrameSizeCase{0, 0}, FrameSizeCase{0, 8}, FrameSizeCase{8, 0}}) {
        ::testing::internal::CaptureStderr();
        // Calls construct directly, since the expected answer is null and leaves nothing to
        // destroy.
        const f0r::InstanceHandle handle = f0r.construct(size.width, size.height);
        const std::vector<std::string> lines =
            moduleLines(::testing::internal::GetCapturedStderr());
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        // A frame too large for the GL still gets an instance that passes frames through, but one
        // without pixels gets no instance at all.
        EXPECT_EQ(handle, nullptr) << name;
        EXPECT_EQ(lines, std::vector<std::string>{"quillo_mosaic: frame size " + name +
                                                  " refused: a frame needs at least one pixel"});
    }
}

TEST_F(Frei0rModule, IgnoresNullFramesAndInstances) {
    Frei0rInstance instance(f0r, 16, 8);
    ASSERT_NE(instance.handle(), nullptr);
    const std::vector<std::uint32_t> in = patternFrame(16, 8, 3);
    // The fill value makes a write to the output visible when the input is null.
    std::vector<std::uint32_t> out(in.size(), 0xDEADBEEF);
    f0r.update(instance.handle(), 0.0, nullptr, out.data());
    EXPECT_EQ(out, std::vector<std::uint32_t>(in.size(), 0xDEADBEEF));
    f0r.update(instance.handle(), 0.0, in.data(), nullptr);
    f0r.update(nullptr, 0.0, in.data(), out.data());
    f0r.destruct(nullptr);
    // Still drawing after all that.
    EXPECT_EQ(instance.update(1.0, in), in);
}

} // namespace
} // namespace frei0rtest
