// The camera side of the command line: which inputs and outputs are devices,
// the mode options, how a delivered mode is judged against the one asked
// for, and the one-line messages for devices that cannot be opened.
#include "host/render/camera_options.h"
#include "host/render/device_errors.h"
#include "host/render/live_input.h"
#include "host/render/output_target.h"
#include "host/render/render_args.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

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
    EXPECT_FALSE(options->camera.any());
}

struct BadArgsCase {
    const char* label;
    std::vector<std::string> args;
    std::string error;
};

void PrintTo(const BadArgsCase& c, std::ostream* out) {
    *out << c.label;
}

class CameraArgsRefused : public ::testing::TestWithParam<BadArgsCase> {};

TEST_P(CameraArgsRefused, WithOneLineSayingWhy) {
    std::string error;
    EXPECT_FALSE(parseRenderArgs(GetParam().args, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraArgsRefused,
    ::testing::Values(
        BadArgsCase{"SizeWithoutHeight",
                    {"/dev/video0", "-o", "o.mp4", "--camera-size", "640"},
                    "--camera-size wants WxH with positive sides, got \"640\""},
        BadArgsCase{"SizeZero",
                    {"/dev/video0", "-o", "o.mp4", "--camera-size=0x480"},
                    "--camera-size wants WxH with positive sides, got \"0x480\""},
        BadArgsCase{"FpsZero",
                    {"/dev/video0", "-o", "o.mp4", "--camera-fps", "0"},
                    "--camera-fps wants a number above 0 and at most 1000, got \"0\""},
        BadArgsCase{"FpsText",
                    {"/dev/video0", "-o", "o.mp4", "--camera-fps", "fast"},
                    "--camera-fps wants a number above 0 and at most 1000, got \"fast\""},
        BadArgsCase{"FpsMissing",
                    {"/dev/video0", "-o", "o.mp4", "--camera-fps"},
                    "--camera-fps needs a value"},
        BadArgsCase{"ModeForAFile",
                    {"clip.mp4", "-o", "o.mp4", "--camera-size", "640x480"},
                    "--camera-size and --camera-fps ask a camera for a mode, and \"clip.mp4\" "
                    "is not a camera"}));

struct LiveInputCase {
    const char* input;
    std::optional<LiveSourceName> expected;
};

class ClassifyLiveInputTest : public ::testing::TestWithParam<LiveInputCase> {};

TEST_P(ClassifyLiveInputTest, TellsCamerasAndGraphsFromFiles) {
    EXPECT_EQ(classifyLiveInput(GetParam().input), GetParam().expected);
}

std::vector<LiveInputCase> liveInputCases() {
    std::vector<LiveInputCase> cases = {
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
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassifyLiveInputTest, ::testing::ValuesIn(liveInputCases()));

TEST(ClassifyOutput, DevicesAreVirtualCameras) {
    std::string error;
    std::vector<std::string> names = {"/dev/video10", "/dev/video-quillo-absent"};
#if !defined(_WIN32)
    names.push_back("/dev/null");
#endif
    for (const std::string& name : names) {
        const auto target = classifyOutput(name, error);
        ASSERT_TRUE(target) << name << ": " << error;
        EXPECT_EQ(target->kind, OutputKind::VirtualCamera) << name;
        EXPECT_EQ(target->path, name);
    }
}

struct ModeCase {
    const char* label;
    CameraRequest request;
    CameraMode mode;
    std::optional<std::string> mismatch;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.label;
}

class ModeMismatchTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeMismatchTest, AcceptsWhatWasAskedAndNamesTheDifference) {
    EXPECT_EQ(modeMismatch(GetParam().request, GetParam().mode), GetParam().mismatch);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeMismatchTest,
    ::testing::Values(
        ModeCase{"NothingAsked", {}, {640, 480, 30}, std::nullopt},
        ModeCase{"SizeGiven", {1280, 720, 0}, {1280, 720, 10}, std::nullopt},
        ModeCase{"NtscRatePassesForThirty", {0, 0, 30}, {640, 480, 30000.0 / 1001}, std::nullopt},
        ModeCase{"SizeAdjusted",
                 {1920, 1080, 0},
                 {640, 480, 30},
                 "does not offer 1920x1080 (it gives 640x480)"},
        ModeCase{"SameAreaOtherShape",
                 {640, 480, 0},
                 {480, 640, 30},
                 "does not offer 640x480 (it gives 480x640)"},
        ModeCase{
            "RateAdjusted", {0, 0, 60}, {640, 480, 30}, "does not offer 60 fps (it gives 30 fps)"},
        ModeCase{"RateJustOutside",
                 {0, 0, 30},
                 {640, 480, 29.6},
                 "does not offer 30 fps (it gives 29.6 fps)"},
        ModeCase{"RateUnstated",
                 {0, 0, 30},
                 {640, 480, 0},
                 "does not offer 30 fps (it gives no stated rate)"},
        ModeCase{"BothNamedWhenOneDiffers",
                 {1280, 720, 60},
                 {1280, 720, 30},
                 "does not offer 1280x720 at 60 fps (it gives 1280x720 at 30 fps)"}));

TEST(DeviceErrors, CameraMessagesSayWhatIsWrong) {
    const std::string label = "camera /dev/video0";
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
    EXPECT_EQ(cameraOpenError(label, EIO).rfind("camera /dev/video0: cannot open it: ", 0), 0u);
}

TEST(DeviceErrors, VirtualCameraMessagesPointAtTheFix) {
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
        EXPECT_EQ(virtualCameraOpenError("/dev/video10", number), message) << number;
    }
}

} // namespace
} // namespace host
