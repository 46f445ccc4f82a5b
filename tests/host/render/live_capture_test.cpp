// Covers: host/render/input/live_capture.cpp, host/render/input/live_input.cpp.
// The live reader on libavfilter sources standing in for a camera: the same
// code a V4L2 device goes through, without a device.
#include "host/render/input/live_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace host {
namespace {

// Opens libavfilter graphs as live inputs and checks the mode they report, the times and sizes of
// their frames, how they end, and the wording when a mode or a source is refused. graph puts the
// prefix before a description and classifies it, and openGraph opens the result. The tests then
// pull frames with next until they have enough or the source ends. Tests of refusals call
// LiveCapture::open directly, since openGraph counts a null capture as a failure.
LiveSourceName graph(const std::string& text) {
    return *classifyLiveInput(std::string(kFilterGraphPrefix) + text);
}

std::unique_ptr<LiveCapture> openGraph(const std::string& text, const CameraRequest& request = {}) {
    std::string error;
    auto capture = LiveCapture::open(graph(text), request, error);
    // Not fatal, so a null capture still reaches the caller. Tests that go on to use it assert it
    // first.
    EXPECT_TRUE(capture) << error;
    return capture;
}

constexpr char kSource[] = "testsrc2=size=96x64:rate=25";

TEST(LiveCapture, StatesTheModeAndIsLive) {
    const auto capture = openGraph(kSource);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->width(), 96);
    EXPECT_EQ(capture->height(), 64);
    EXPECT_DOUBLE_EQ(capture->frameRate(), 25.0);
    EXPECT_TRUE(capture->isLive());
    EXPECT_FALSE(capture->isStill());
    // A live source has no length to state, and gives a negative duration rather than zero.
    EXPECT_LT(capture->duration(), 0.0);
}

TEST(LiveCapture, FramesMoveAndCountTimeFromTheFirst) {
    const auto capture = openGraph(kSource);
    ASSERT_TRUE(capture);
    std::string error;
    std::vector<SourceFrame> frames(8);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(capture->next(frames[i], error), ReadStatus::Frame) << error;
        EXPECT_EQ(frames[i].image.width, 96);
        EXPECT_EQ(frames[i].image.height, 64);
        // Start times count from the first frame at 0 in steps of 0.04 s, so frame 3 starts at
        // 0.12 s.
        EXPECT_NEAR(frames[i].start, static_cast<double>(i) / 25.0, 1e-9) << i;
        EXPECT_NEAR(frames[i].duration, 1.0 / 25.0, 1e-9);
    }
    // testsrc2 animates: no frame repeats the one before.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_NE(frames[i].image.rgba, frames[i - 1].image.rgba) << i;
    }
}

TEST(LiveCapture, TimeFollowsTheSourceStampsNotTheFrameCount) {
    // The source's clock jumps half a second after its third frame, as a
    // camera's does when it skips frames.
    const auto capture = openGraph("testsrc2=size=32x32:rate=10,setpts=PTS+gte(N\\,3)*5");
    ASSERT_TRUE(capture);
    // One tick of this source is 0.1 s. The added term is 0 for frames 0 to 2 and 5 ticks from
    // frame 3 on, so that frame moves from 0.3 to 0.8 s. Counting frames would give 0.3 instead.
    // The backslash in the graph keeps the comma inside the expression from ending the filter.
    const double expected[] = {0.0, 0.1, 0.2, 0.8, 0.9};
    std::string error;
    for (double start : expected) {
        SourceFrame frame;
        ASSERT_EQ(capture->next(frame, error), ReadStatus::Frame) << error;
        EXPECT_NEAR(frame.start, start, 1e-9);
    }
}

TEST(LiveCapture, FramesComeAtTheOutputSize) {
    const auto capture = openGraph(kSource);
    ASSERT_TRUE(capture);
    // Set before the first frame is read. 48x30 is not the source's 3:2 shape, so the size asked
    // for is met exactly and not adjusted to the aspect.
    capture->setOutputSize(48, 30);
    SourceFrame frame;
    std::string error;
    ASSERT_EQ(capture->next(frame, error), ReadStatus::Frame) << error;
    EXPECT_EQ(frame.image.width, 48);
    EXPECT_EQ(frame.image.height, 30);
    EXPECT_EQ(frame.image.rgba.size(), 48u * 30u * 4u);
}

TEST(LiveCapture, AFiniteSourceEnds) {
    const auto capture = openGraph("testsrc2=size=32x32:rate=10:duration=0.5");
    ASSERT_TRUE(capture);
    std::string error;
    SourceFrame frame;
    int frames = 0;
    ReadStatus status = ReadStatus::Frame;
    // Half a second at 10 fps is 5 frames. The limit of 100 stops the loop if the source never
    // ends, and the status is then still Frame, which fails the check below.
    while ((status = capture->next(frame, error)) == ReadStatus::Frame && frames < 100) {
        ++frames;
    }
    EXPECT_EQ(status, ReadStatus::End) << error;
    EXPECT_EQ(frames, 5);
}

TEST(LiveCapture, TheModeAskedForIsCheckedAgainstWhatComes) {
    EXPECT_TRUE(openGraph(kSource, {96, 64, 25}));
    // A zero width and height ask for no particular size. 25.1 is 0.4 % away from the source's 25
    // fps.
    EXPECT_TRUE(openGraph(kSource, {0, 0, 25.1})); // within 1 %

    // The message names just the parts asked for. In the last case the size fits and the rate does
    // not, yet both are named because both were requested.
    const std::vector<std::pair<CameraRequest, std::string>> refused = {
        {{320, 240, 0}, "does not offer 320x240 (it gives 96x64)"},
        {{0, 0, 60}, "does not offer 60 fps (it gives 25 fps)"},
        {{96, 64, 30}, "does not offer 96x64 at 30 fps (it gives 96x64 at 25 fps)"},
    };
    for (const auto& [request, tail] : refused) {
        std::string error;
        EXPECT_FALSE(LiveCapture::open(graph(kSource), request, error));
        EXPECT_EQ(error, "test source lavfi:" + std::string(kSource) + " " + tail);
    }
}

TEST(LiveCapture, ABadGraphIsOneLine) {
    std::string error;
    EXPECT_FALSE(LiveCapture::open(graph("nosuchsource=size=8x8"), {}, error));
    // Finding the text at position 0 means the message starts with it. What follows, the reason
    // for the failure, is left open.
    EXPECT_EQ(error.rfind("test source lavfi:nosuchsource=size=8x8: cannot open it: ", 0), 0u)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

#if defined(__linux__)
// Real device paths that are not cameras, through the V4L2 reader itself.
TEST(LiveCapture, DevicePathsThatAreNotCamerasAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/video-quillo-absent", "camera /dev/video-quillo-absent: no such device"},
        {"/dev/null", "camera /dev/null: not a V4L2 device"},
    };
    for (const auto& [path, message] : cases) {
        std::string error;
        EXPECT_FALSE(LiveCapture::open(*classifyLiveInput(path), {}, error));
        EXPECT_EQ(error, message);
        // Asking for a mode changes nothing about the answer.
        EXPECT_FALSE(LiveCapture::open(*classifyLiveInput(path), {640, 480, 30}, error));
        EXPECT_EQ(error, message);
    }
}
#endif

} // namespace
} // namespace host
