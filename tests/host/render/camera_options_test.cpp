// Covers: host/render/input/camera_options.cpp, host/render/input/live_input.cpp,
//   host/render/device_errors.cpp, host/render/output/output_target.cpp,
//   host/render/render_args.cpp.
// The camera side of the command line: which inputs and outputs are devices,
// the mode options, how a delivered mode is judged against the one asked
// for, and the one-line messages for devices that cannot be opened.
#include "host/render/device_errors.h"
#include "host/render/input/camera_options.h"
#include "host/render/input/live_input.h"
#include "host/render/output/output_target.h"
#include "host/render/render_args.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

// Covers a value given as the next argument and one joined with an equals sign, in the same
// command line.
TEST(CameraArgs, ModeOptionsInBothSpellings) {
    std::string error;
    const auto options = parseRenderArgs(
        {"/dev/video0", "-o", "out.mp4", "--camera-size", "1280x720", "--camera-fps=29.97"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->input, "/dev/video0");
    EXPECT_EQ(options->camera, (CameraRequest{1280, 720, 29.97}));
    // The output's own size and rate stay untouched.
    EXPECT_EQ(options->width, 0);
    EXPECT_FALSE(options->fps);
}

TEST(CameraArgs, NoModeAskedByDefault) {
    std::string error;
    const auto options = parseRenderArgs({"lavfi:testsrc2", "-o", "out.mp4"}, error);
    ASSERT_TRUE(options) << error;
    // With neither option given, the request counts as empty, which leaves the choice of mode to
    // the device.
    EXPECT_FALSE(options->camera.any());
}

// Each case breaks one rule: a size without the x, a side of 0, a rate of 0, a rate that is no
// number, an option at the end with no value, and a valid size for an input that is no camera. The
// last can only be judged with the input known, so it names both options and the input.
TEST(CameraArgs, BadModeOptionsAreRefusedWithOneLineSayingWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"/dev/video0", "-o", "o.mp4", "--camera-size", "640"},
         "--camera-size wants WxH with positive sides, got \"640\""},
        {{"/dev/video0", "-o", "o.mp4", "--camera-size=0x480"},
         "--camera-size wants WxH with positive sides, got \"0x480\""},
        {{"/dev/video0", "-o", "o.mp4", "--camera-fps", "0"},
         "--camera-fps wants a number above 0 and at most 1000, got \"0\""},
        {{"/dev/video0", "-o", "o.mp4", "--camera-fps", "fast"},
         "--camera-fps wants a number above 0 and at most 1000, got \"fast\""},
        {{"/dev/video0", "-o", "o.mp4", "--camera-fps"}, "--camera-fps needs a value"},
        {{"clip.mp4", "-o", "o.mp4", "--camera-size", "640x480"},
         "--camera-size and --camera-fps ask a camera for a mode, and \"clip.mp4\" is not a "
         "camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new string for each case, so that a message from the previous one cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parseRenderArgs(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

// The decision rests on how the name begins: lavfi: further along a path is part of a file name,
// and video0 without /dev/ is a file too. For a graph the url loses the lavfi: prefix while the
// label keeps it, so messages show what the user typed.
TEST(ClassifyLiveInput, TellsCamerasAndGraphsFromFiles) {
    struct Case {
        std::string input;
        std::optional<LiveSourceName> expected;
    };
    // Not const, because a case that needs a character device is appended below where the platform
    // has one.
    std::vector<Case> cases = {
        // A missing /dev/video name is still a camera, so it is reported as one.
        {"/dev/video0",
         LiveSourceName{LiveSourceKind::Camera, "/dev/video0", "camera /dev/video0"}},
        {"/dev/video-quillo-absent",
         LiveSourceName{LiveSourceKind::Camera, "/dev/video-quillo-absent",
                        "camera /dev/video-quillo-absent"}},
        {"lavfi:testsrc2=size=64x48",
         LiveSourceName{LiveSourceKind::FilterGraph, "testsrc2=size=64x48",
                        "test source lavfi:testsrc2=size=64x48"}},
        {"video0", std::nullopt},
        {"clip.mp4", std::nullopt},
        {"dir/lavfi:x.mp4", std::nullopt},
    };
#if !defined(_WIN32)
    // Any character device is taken for a camera and asked as one.
    cases.push_back(
        {"/dev/null", LiveSourceName{LiveSourceKind::Camera, "/dev/null", "camera /dev/null"}});
#endif
    for (const Case& c : cases) {
        const auto live = classifyLiveInput(c.input);
        // Fatal, because the lines below dereference both optionals. Once the two agree on holding
        // a value, testing live alone is enough.
        ASSERT_EQ(live.has_value(), c.expected.has_value()) << c.input;
        if (live) {
            EXPECT_EQ(live->kind, c.expected->kind) << c.input;
            EXPECT_EQ(live->url, c.expected->url);
            EXPECT_EQ(live->label, c.expected->label);
        }
    }
}

TEST(ClassifyOutput, DevicesAreVirtualCameras) {
    std::string error;
    // The second name belongs to no device but is still classified as a virtual camera, so a
    // missing device can be reported as such on opening and is not created as a file.
    std::vector<std::string> names = {"/dev/video10", "/dev/video-quillo-absent"};
#if !defined(_WIN32)
    names.push_back("/dev/zero"); // any character device but /dev/null
#endif
    for (const std::string& name : names) {
        const auto target = classifyOutput(name, error);
        ASSERT_TRUE(target) << name << ": " << error;
        EXPECT_EQ(target->kind, OutputKind::VirtualCamera) << name;
        // The path comes back unchanged, with no prefix removed.
        EXPECT_EQ(target->path, name);
    }
}

// A zero in the request means that part was not asked for and so cannot mismatch: {0, 0, 30}
// accepts any size. A zero rate in the delivered mode means the device stated none, which fails a
// request for a rate.
TEST(ModeMismatch, AcceptsWhatWasAskedAndNamesTheDifference) {
    struct Case {
        CameraRequest request;
        CameraMode mode;
        std::optional<std::string> mismatch;
    };
    // Sizes must match exactly and in order, so 480x640 does not serve 640x480. Rates have some
    // slack: 30000 / 1001 is about 29.97, only 0.03 below 30, and passes, while 29.6 is 0.4 below
    // and is refused.
    const Case cases[] = {
        {{}, {640, 480, 30}, std::nullopt},
        {{1280, 720, 0}, {1280, 720, 10}, std::nullopt},
        {{0, 0, 30}, {640, 480, 30000.0 / 1001}, std::nullopt}, // 29.97 passes for 30
        {{1920, 1080, 0}, {640, 480, 30}, "does not offer 1920x1080 (it gives 640x480)"},
        {{640, 480, 0}, {480, 640, 30}, "does not offer 640x480 (it gives 480x640)"},
        {{0, 0, 60}, {640, 480, 30}, "does not offer 60 fps (it gives 30 fps)"},
        {{0, 0, 30}, {640, 480, 29.6}, "does not offer 30 fps (it gives 29.6 fps)"},
        {{0, 0, 30}, {640, 480, 0}, "does not offer 30 fps (it gives no stated rate)"},
        // Both named when only one differs, so the whole mode is in view.
        {{1280, 720, 60},
         {1280, 720, 30},
         "does not offer 1280x720 at 60 fps (it gives 1280x720 at 30 fps)"},
    };
    for (const Case& c : cases) {
        // The streamed text spells out both modes on failure, since the compared strings are empty
        // for the accepted cases.
        EXPECT_EQ(modeMismatch(c.request, c.mode), c.mismatch)
            << describeRequest(c.request) << " against " << c.mode.width << "x" << c.mode.height
            << " at " << c.mode.fps;
    }
}

TEST(DeviceErrors, CameraMessagesSayWhatIsWrong) {
    const std::string label = "camera /dev/video0";
    // The keys are errno values. ENOTTY and ENODEV need separate wording: the first is a device
    // that does not speak V4L2, the second one that does but cannot capture.
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "camera /dev/video0: no such device"},
        {ENOTTY, "camera /dev/video0: not a V4L2 device"},
        {ENODEV, "camera /dev/video0: not a video capture device (an output or metadata node?)"},
        {EBUSY, "camera /dev/video0: busy, another program is using it"},
        {EACCES, "camera /dev/video0: no permission to open it (is your user in the video group?)"},
        {EINVAL, "camera /dev/video0: it offers no picture format that can be read"},
    };
    for (const auto& [number, message] : cases) {
        EXPECT_EQ(cameraOpenError(label, number), message) << number;
    }
    // EIO has no wording of its own and gets the general message. Searching backwards from
    // position 0 can only match at the start, so a result of 0 means the text begins with this
    // prefix; what follows it is left open.
    EXPECT_EQ(cameraOpenError(label, EIO).rfind("camera /dev/video0: cannot open it: ", 0), 0u);
}

TEST(DeviceErrors, VirtualCameraMessagesPointAtTheFix) {
    // The same error number can mean something else than for a camera: EINVAL here says the device
    // takes no output, while cameraOpenError reads it as no usable picture format. Changing one
    // set of messages must not carry over to the other.
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "virtual camera /dev/video10: no such device (make one with v4l2loopback, see "
                 "the README)"},
        {ENOTTY, "virtual camera /dev/video10: not a V4L2 device"},
        {EINVAL, "virtual camera /dev/video10: not a V4L2 output device (a camera rather than a "
                 "v4l2loopback device?)"},
        {EBUSY, "virtual camera /dev/video10: busy, another program writes to it or reads it in "
                "another size"},
    };
    for (const auto& [number, message] : cases) {
        // Takes the bare path, and the function adds the words "virtual camera" itself, unlike
        // cameraOpenError, which is given a finished label.
        EXPECT_EQ(virtualCameraOpenError("/dev/video10", number), message) << number;
    }
}

} // namespace
} // namespace host
