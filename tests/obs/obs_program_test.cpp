// Covers: obs/module.cpp, obs/look_filter.cpp, obs/look_filter_info.cpp (the module in the
//   real `obs` program, loaded from the per-user plugin folder).
// OBS Studio itself, started as a user starts it with a scene collection
// whose image source carries the filter, asked through its own websocket
// server for a screenshot of that source, then closed by its window.
#include "obs_program.h"
#include "photo_look.h"

#include "host/image_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace obstest {
namespace {

using Clock = std::chrono::steady_clock;

// A busy machine renders OBS's first frames and the first analyses slowly.
constexpr auto kStartupBound = std::chrono::seconds(120);
constexpr auto kAnalysisBound = std::chrono::seconds(90);
constexpr auto kShutdownBound = std::chrono::seconds(60);

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The filter as the scene collection holds it, with the settings of
// everyTileSettings().
constexpr const char* kFilterJson = R"(,
     "filters": [{"id": "quillo_mosaic_filter", "versioned_id": "quillo_mosaic_filter",
                  "name": "Quillo Mosaic", "enabled": true,
                  "settings": {"show": 100, "white_tiles": 0, "tile_color": 1, "scanlines": 0,
                               "grid_lines": 0.0, "person": 1}}])";

// One scene holding the photo on OBS's image source, with the filter on it
// or without.
std::string sceneCollection(bool withFilter = true) {
    const std::string image = R"({"id": "image_source", "versioned_id": "image_source",
     "name": "Photo", "settings": {"file": )" +
                              jsonString(photo()) + "}" + (withFilter ? kFilterJson : "") + "}";
    return R"({
  "name": "Quillo", "current_scene": "Scene", "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene",
     "settings": {"id_counter": 1, "custom_size": false,
                  "items": [{"name": "Photo", "id": 1, "visible": true, "align": 5,
                             "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}}]}},
    )" + image +
           R"(
  ],
  "groups": [], "transitions": [], "current_transition": "Fade", "transition_duration": 300
})";
}

// What OBS counts as not freed at its exit ("Number of memory leaks: N"),
// -1 when it never got there.
long leaksAtExit(const std::string& log) {
    const std::string mark = "Number of memory leaks: ";
    const std::size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + mark.size());
}

// OBS's own count with the photo alone, as it comes: it holds one
// allocation at exit by itself.
long baselineLeaks() {
    std::string reason;
    auto obs = ObsProgram::start({sceneCollection(false), kPhotoSize, kPhotoSize, false}, reason);
    if (!obs) {
        ADD_FAILURE() << reason;
        return -1;
    }
    std::string output;
    const int status =
        obs->request("GetSourceScreenshot", R"({"sourceName": "Photo", "imageFormat": "png"})",
                     (obs->home() / "unfiltered.png").string(), output, kStartupBound);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(obs->stop(kShutdownBound, reason)) << reason;
    return leaksAtExit(obs->log());
}

TEST(ObsProgram, AScreenshotThroughItsWebsocketShowsTheLook) {
    const long leaksWithoutTheFilter = baselineLeaks();
    ASSERT_GE(leaksWithoutTheFilter, 0);
    std::string reason;
    auto obs = ObsProgram::start({sceneCollection(), kPhotoSize, kPhotoSize}, reason);
    ASSERT_NE(obs, nullptr) << reason;
    const std::string shot = (obs->home() / "screenshot.png").string();
    const std::string request = R"({"sourceName": "Photo", "imageFormat": "png"})";

    // The first request waits for the server; later ones for the analysis.
    std::string output;
    int status = obs->request("GetSourceScreenshot", request, shot, output, kStartupBound);
    ASSERT_EQ(status, 0) << output << "\nOBS's log:\n" << obs->log() << obs->console();
    std::optional<host::Image> frame;
    const auto deadline = Clock::now() + kAnalysisBound;
    while (true) {
        frame = host::loadPng(shot, reason);
        ASSERT_TRUE(frame) << reason;
        if (performerShown(*frame) || Clock::now() >= deadline) {
            break;
        }
        status =
            obs->request("GetSourceScreenshot", request, shot, output, std::chrono::seconds(10));
        ASSERT_EQ(status, 0) << output;
    }
    if (const char* dir = std::getenv("QUILLO_OBS_TEST_OUT")) {
        host::savePng(std::string(dir) + "/websocket-screenshot.png", *frame, reason);
    }
    ASSERT_EQ(frame->width, kPhotoSize);
    ASSERT_EQ(frame->height, kPhotoSize);
    expectTheLook(*frame);

    // The filter as OBS holds it: its kind, on, with the settings given.
    ASSERT_EQ(obs->request("GetSourceFilter",
                           R"({"sourceName": "Photo", "filterName": "Quillo Mosaic"})", "", output,
                           std::chrono::seconds(10)),
              0)
        << output;
    EXPECT_NE(output.find(R"("filterKind": "quillo_mosaic_filter")"), std::string::npos) << output;
    EXPECT_NE(output.find(R"("filterEnabled": true)"), std::string::npos) << output;
    EXPECT_NE(output.find(R"("person": 1)"), std::string::npos) << output;

    ASSERT_TRUE(obs->stop(kShutdownBound, reason)) << reason << "\nOBS's log:\n" << obs->log();
    const std::string log = obs->log();
    EXPECT_NE(log.find("[quillo-mosaic] loaded"), std::string::npos) << log;
    // The filter said nothing else: no state it passed the source through for.
    EXPECT_EQ(log.find("[quillo-mosaic]"), log.rfind("[quillo-mosaic]")) << log;
    // OBS was shut down with the filter live and freed all the filter had.
    EXPECT_EQ(leaksAtExit(log), leaksWithoutTheFilter) << log;
}

} // namespace
} // namespace obstest
