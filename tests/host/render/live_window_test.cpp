// Covers: host/render/live/live_window.cpp, live_presenter.cpp, live_loop.cpp, live_keys.cpp,
//   live_snapshot.cpp, live_stats.cpp (the built tool, under Xvfb).
// quillo-render --window on a private X server, with a video file as input:
// what the window shows is read back from it and compared with the frames
// the same run recorded offscreen; keys are typed through XTest and the
// settings line printed at the end is run again.
#include "host/gl_context.h"
#include "host/image_io.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "png_test_files.h"
#include "shared_gl_context.h"
#include "test_video.h"
#include "tool_process.h"
#include "x_session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace host {
namespace {

using testing::ToolProcess;
using testing::XSession;

constexpr double kStartSeconds = 60.0; // module, shaders and networks on llvmpipe
constexpr double kEndSeconds = 60.0;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class LiveWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        session_ = XSession::start(reason).release();
        reason_ = reason;
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        if (session_ == nullptr) {
            GTEST_SKIP() << "no X server could be started: " << reason_;
        }
        dir_ = testing::makeTempDir("live");
    }
    void TearDown() override {
        if (!dir_.empty()) {
            testing::removeTempDir(dir_);
        }
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A moving colour ramp, kWidth x kHeight, every frame different.
    std::string video(int frames, int fps) const {
        std::string error;
        testing::SyntheticVideo clip;
        clip.width = kWidth;
        clip.height = kHeight;
        clip.frames = frames;
        clip.fps = fps;
        EXPECT_TRUE(testing::writeSyntheticVideo(path("clip.avi"), clip, error)) << error;
        return path("clip.avi");
    }

    // The tool's window once its first frames are being drawn.
    unsigned long windowOf(ToolProcess& tool) const {
        EXPECT_TRUE(tool.waitForOutput("live: ", kStartSeconds)) << tool.out() << tool.err();
        const unsigned long window = session_->waitForWindow("quillo-render", kStartSeconds);
        EXPECT_NE(window, 0u) << "no window appeared";
        return window;
    }

    // Waits until the window has shown `count` different pictures: every
    // frame of the test clip differs, so that many frames have been drawn
    // (and recorded), however slowly a loaded machine runs the tool.
    bool waitForFramesShown(ToolProcess& tool, unsigned long window, int count) const {
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        std::vector<std::uint8_t> last;
        int shown = 0;
        while (shown < count && tool.running() && std::chrono::steady_clock::now() < limit) {
            if (auto image = session_->capture(window); image && image->rgba != last) {
                last = std::move(image->rgba);
                ++shown;
            }
            pause(0.01);
        }
        return shown >= count;
    }

    // What the window shows, looked at every 30 ms while the tool runs.
    std::vector<Image> capturesUntilExit(ToolProcess& tool, unsigned long window) const {
        std::vector<Image> shown;
        while (tool.running() && shown.size() < 400) {
            if (auto image = session_->capture(window)) {
                shown.push_back(std::move(*image));
            }
            pause(0.03);
        }
        return shown;
    }

    void press(unsigned long window, std::initializer_list<unsigned long> keys) const {
        for (const unsigned long key : keys) {
            session_->pressKey(window, key);
            pause(0.05);
        }
    }

    static XSession* session_;
    static std::string reason_;
    std::string dir_;
};

XSession* LiveWindowTest::session_ = nullptr;
std::string LiveWindowTest::reason_;

// The recorded frames, as they look in a window: premultiplied over black.
std::vector<Image> recordedFrames(const std::string& directory) {
    std::vector<Image> frames;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%05d.png", i);
        std::string error;
        auto frame = loadPng(directory + name, error);
        if (!frame) {
            return frames;
        }
        for (std::size_t p = 0; p < frame->rgba.size(); p += 4) {
            for (std::size_t c = 0; c < 3; ++c) {
                frame->rgba[p + c] = static_cast<std::uint8_t>(
                    (frame->rgba[p + c] * frame->rgba[p + 3] + 127) / 255);
            }
            frame->rgba[p + 3] = 255;
        }
        frames.push_back(std::move(*frame));
    }
}

bool nearlyEqual(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) {
        return false;
    }
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (std::abs(int{a.rgba[i]} - int{b.rgba[i]}) > 1) {
            return false;
        }
    }
    return true;
}

bool allBlack(const Image& image) {
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0) {
            return false;
        }
    }
    return true;
}

std::string lineAfter(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        if (line.rfind(start, 0) == 0) {
            found = line.substr(start.size());
        }
    }
    return found;
}

// The number right after the first `prefix` in text; NaN when there is none.
double numberAfter(const std::string& text, const std::string& prefix) {
    const auto at = text.find(prefix);
    if (at == std::string::npos) {
        return std::nan("");
    }
    const char* start = text.c_str() + at + prefix.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

// The name=value pairs of the --param "Name=value" words in a settings line.
std::vector<std::pair<std::string, std::string>> paramsIn(const std::string& settings) {
    std::vector<std::pair<std::string, std::string>> params;
    const std::string word = "--param \"";
    for (auto at = settings.find(word); at != std::string::npos; at = settings.find(word, at)) {
        at += word.size();
        const auto close = settings.find('"', at);
        const std::string assignment = settings.substr(at, close - at);
        const auto equals = assignment.find('=');
        params.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    return params;
}

TEST_F(LiveWindowTest, FramesReachTheWindowAsTheRecordingHasThem) {
    const std::string clip = video(30, 10);
    ToolProcess tool({clip, "--window", "-o", path("frames")}, dir_);
    const unsigned long window = windowOf(tool);
    ASSERT_NE(window, 0u);
    const std::vector<Image> shown = capturesUntilExit(tool, window);
    ASSERT_EQ(tool.wait(kEndSeconds), 0) << tool.err() << tool.out();
    const std::vector<Image> recorded = recordedFrames(path("frames"));
    ASSERT_GE(recorded.size(), 20u) << tool.out();
    ASSERT_LE(recorded.size(), 30u) << tool.out();
    const std::string out = tool.out();
    EXPECT_EQ(numberAfter(out, "wrote "), static_cast<double>(recorded.size())) << out;
    EXPECT_NE(out.find(" frames of 64x48 at 10 fps to "), std::string::npos) << out;

    std::set<std::size_t> seen;
    int unmatched = 0;
    for (const Image& image : shown) {
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        if (allBlack(image)) { // the window before its first frame
            continue;
        }
        bool matched = false;
        for (std::size_t i = 0; i < recorded.size() && !matched; ++i) {
            if (nearlyEqual(image, recorded[i])) {
                seen.insert(i);
                matched = true;
            }
        }
        unmatched += matched ? 0 : 1;
    }
    EXPECT_EQ(unmatched, 0) << "of " << shown.size()
                            << " looks the window showed pictures the recording does not have";
    // The video plays: the window went through its frames, not one of them.
    EXPECT_GE(seen.size(), 3u);
}

// A live source, read as a camera is (libavfilter's test pattern standing in
// for /dev/video0), plays in the window and is recorded beside it.
TEST_F(LiveWindowTest, ALiveSourcePlaysInTheWindowAsACameraWould) {
    ToolProcess tool(
        {"lavfi:testsrc2=size=64x48:rate=10", "--window", "--frames", "20", "-o", path("frames")},
        dir_);
    const unsigned long window = windowOf(tool);
    ASSERT_NE(window, 0u);
    const std::vector<Image> shown = capturesUntilExit(tool, window);
    ASSERT_EQ(tool.wait(kEndSeconds), 0) << tool.err() << tool.out();
    const std::vector<Image> recorded = recordedFrames(path("frames"));
    ASSERT_EQ(recorded.size(), 20u) << tool.out();
    std::set<std::size_t> seen;
    for (const Image& image : shown) {
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            if (nearlyEqual(image, recorded[i])) {
                seen.insert(i);
                break;
            }
        }
    }
    EXPECT_GE(seen.size(), 2u) << "the window showed the source's frames as they came";
}

TEST_F(LiveWindowTest, KeysTuneLikeAPanelAndTheSettingsLineGivesTheRunBack) {
    const std::string clip = video(300, 25);
    ToolProcess tool({clip, "--window", "--param", "Grid Lines=0.25"}, dir_);
    const unsigned long window = windowOf(tool);
    ASSERT_NE(window, 0u);
    // Tile Size up three steps; on to Beat Flip, flipped on; on to Tile Color,
    // one option on; back to Show, ten steps down.
    press(window, {XK_Up, XK_Up, XK_Up});
    press(window, {XK_Right, XK_Right, XK_Right, XK_Right, XK_space});
    press(window, {XK_Right, XK_Right, XK_Right, XK_Up});
    press(window, {XK_Left, XK_Left, XK_Left, XK_Left, XK_Left, XK_Left, XK_Page_Down});
    // Four taps, each 0.5 s after the tool printed the tempo for the one
    // before. The tool times a tap when it handles it, between frames, so
    // waiting for each keeps a slow frame from bunching them up.
    for (int tap = 1; tap <= 4; ++tap) {
        press(window, {XK_b});
        ASSERT_TRUE(tool.waitForOutput("\ntempo ", 20.0, tap)) << tool.out();
        pause(0.5);
    }
    ASSERT_TRUE(tool.waitForOutput("Show: ", 20.0)) << tool.out();
    press(window, {XK_q});
    ASSERT_EQ(tool.wait(kEndSeconds), 0) << tool.err() << tool.out();
    const std::string out = tool.out();

    const std::string settings = lineAfter(out, "settings: ");
    for (const char* expected :
         {"--param \"Tile Size=0.48\"", "--param \"Show=0.75\"", "--param \"Beat Flip=on\"",
          "--param \"Tile Color=Blue\"", "--param \"Grid Lines=0.25\""}) {
        EXPECT_NE(settings.find(expected), std::string::npos) << expected << "\n" << out;
    }
    // At most 120 bpm (every gap was 0.5 s or more); at least 60 unless the
    // tool took over half a second to show a tap and handle the next.
    const double bpm = numberAfter(settings, "--bpm ");
    EXPECT_LE(bpm, 120.05) << settings;
    EXPECT_GE(bpm, 60.0) << settings;

    // Each change was shown with the host name and the value as a host's
    // panel shows it: a slider with the plugin's own text (code 7), a toggle
    // as on/off and an option by name. The last line for each name matches
    // the value the run ended with.
    for (const auto& [name, shown] : {std::pair{"Beat Flip", "on"}, std::pair{"Negative", "on"},
                                      std::pair{"Tile Color", "Blue"}}) {
        EXPECT_EQ(lineAfter(out, std::string(name) + ": "), shown) << name << "\n" << out;
    }
    std::string error;
    ASSERT_NE(testsupport::sharedGlContext(error), nullptr) << error;
    auto module = PluginModule::load(QUILLO_MODULE_PATH, error);
    ASSERT_TRUE(module) << error;
    const ParameterCatalog catalog = ParameterCatalog::read(*module);
    auto instance = Instance::create(*module, kWidth, kHeight, error);
    ASSERT_TRUE(instance) << error;
    for (const auto& [name, value] : paramsIn(settings)) {
        const auto setting = catalog.resolve(name, value, error);
        ASSERT_TRUE(setting) << error;
        instance->setParameter(setting->index, setting->value);
    }
    for (const char* name : {"Tile Size", "Show"}) {
        const ParameterInfo* info = catalog.find(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(lineAfter(out, std::string(name) + ": "), instance->parameterDisplay(info->index))
            << name << "\n"
            << out;
    }
    instance.reset();
    module->callValue(ffgl::kDeinitialise, 0);

    // The printed options, run again, give the same settings back.
    ToolProcess again("\"" + clip + "\" --window " + settings, dir_);
    const unsigned long second = windowOf(again);
    ASSERT_NE(second, 0u);
    press(second, {XK_Escape});
    ASSERT_EQ(again.wait(kEndSeconds), 0) << again.err() << again.out();
    EXPECT_EQ(lineAfter(again.out(), "settings: "), settings);
}

TEST_F(LiveWindowTest, SnapshotIsTheOutputAndStatsCountWhatWasDrawn) {
    const std::string clip = video(300, 25);
    ToolProcess tool({clip, "--window", "-o", path("frames")}, dir_);
    const unsigned long window = windowOf(tool);
    ASSERT_NE(window, 0u);
    press(window, {XK_i});
    pause(1.5);
    press(window, {XK_s});
    ASSERT_TRUE(tool.waitForOutput("saved ", 20.0)) << tool.out();
    press(window, {XK_q});
    ASSERT_EQ(tool.wait(kEndSeconds), 0) << tool.err() << tool.out();
    const std::string out = tool.out();

    std::string error;
    const auto snapshot = loadPng(path("quillo-snapshot-001.png"), error);
    ASSERT_TRUE(snapshot) << error << "\n" << out;
    EXPECT_EQ(lineAfter(out, "saved "), "./quillo-snapshot-001.png");
    // The picture the recording has for one of its frames, straight alpha.
    bool found = false;
    for (int i = 0; !found; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%05d.png", i);
        const auto frame = loadPng(path("frames") + name, error);
        if (!frame) {
            break;
        }
        found = frame->rgba == snapshot->rgba && frame->width == snapshot->width;
    }
    EXPECT_TRUE(found) << "the snapshot is none of the recorded frames";

    EXPECT_GE(numberAfter(out, "frames drawn: "), 2.0) << out;
    EXPECT_GE(numberAfter(out, "analysis results received: "), 0.0) << out;
    // Watched from the key press to the end: some time, whenever the tool
    // got to the key.
    const auto measured = out.find(" s with the stats shown (");
    ASSERT_NE(measured, std::string::npos) << out;
    const auto in = out.rfind(" in ", measured);
    EXPECT_GT(numberAfter(out.substr(in), " in "), 0.0) << out;
    EXPECT_NE(out.find("host thread per frame (plugMain code 17): median "), std::string::npos);
}

TEST_F(LiveWindowTest, ClosingTheWindowKeepsTheRecordingCtrlCLeavesNothing) {
    const std::string clip = video(300, 25);
    {
        ToolProcess tool({clip, "--window", "-o", path("kept.mp4")}, dir_);
        const unsigned long window = windowOf(tool);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(waitForFramesShown(tool, window, 6)) << tool.err() << tool.out();
        session_->requestClose(window);
        ASSERT_EQ(tool.wait(kEndSeconds), 0) << tool.err() << tool.out();
        std::string error;
        const auto facts = testing::readVideoFacts(path("kept.mp4"), error);
        ASSERT_TRUE(facts) << error;
        EXPECT_GE(facts->frames, 5);
        EXPECT_DOUBLE_EQ(facts->fps, 25.0);
        EXPECT_NE(tool.out().find("to " + path("kept.mp4")), std::string::npos) << tool.out();
    }
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        before.insert(entry.path().filename().string());
    }
    {
        ToolProcess tool({clip, "--window", "-o", path("sub/dropped.mp4")}, dir_);
        ASSERT_NE(windowOf(tool), 0u);
        pause(1.0);
        tool.signal(SIGINT);
        EXPECT_EQ(tool.wait(kEndSeconds), 130) << tool.err() << tool.out();
        EXPECT_NE(tool.err().find("interrupted; nothing written"), std::string::npos) << tool.err();
        // The summary and the settings still come out.
        EXPECT_NE(tool.out().find("settings: "), std::string::npos) << tool.out();
    }
    std::set<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        after.insert(entry.path().filename().string());
    }
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace host
