// Supports: tests/obs/obs_filter_test.cpp, bench/obs_frame.cpp.
// The real libobs, started headless as OBS Studio starts it on Linux: its
// OpenGL renderer on an X display (a private Xvfb, Mesa's llvmpipe), OBS's
// own image and media source modules and the built quillo-mosaic loaded with
// obs_open_module, a scene on the program output, and the output read back
// through a raw video callback in BGRA.
#pragma once

#include "host/image.h"

#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct _XDisplay;

namespace obstest {

// Where the tests find OBS's modules and the built one.
struct ModulePaths {
    std::string ourModule = QUILLO_OBS_MODULE_PATH;
    std::string ourData = QUILLO_OBS_DATA_PATH;
    std::string imageSource = QUILLO_OBS_IMAGE_SOURCE;
    std::string imageSourceData = QUILLO_OBS_IMAGE_SOURCE_DATA;
    std::string mediaSource = QUILLO_OBS_MEDIA_SOURCE;
    std::string mediaSourceData = QUILLO_OBS_MEDIA_SOURCE_DATA;
};

class ObsSession {
public:
    // Null with the reason when libobs cannot be started here.
    static std::unique_ptr<ObsSession> start(std::uint32_t width, std::uint32_t height,
                                             std::string& reason);
    // Shuts libobs down with whatever is still live in it.
    ~ObsSession();
    ObsSession(const ObsSession&) = delete;
    ObsSession& operator=(const ObsSession&) = delete;

    obs_scene_t* scene() const { return scene_; }

    // An image source showing the file, placed at (x, y) of the program.
    obs_source_t* addImage(const std::string& name, const std::string& file, float x = 0.0f,
                           float y = 0.0f);
    // A media source playing the file in a loop.
    obs_source_t* addMedia(const std::string& name, const std::string& file);
    // The filter "Quillo Mosaic" on the source, with these settings over its defaults.
    obs_source_t* addFilter(obs_source_t* source, const std::string& name,
                            obs_data_t* settings = nullptr);

    // The next program frame that OBS completes after `frames` more have
    // passed (the output runs a few frames behind the render). Empty after
    // the timeout.
    host::Image frameAfter(int frames,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Frames until done is true of one, within bound; the last one.
    template <typename Done> host::Image frameWhen(Done done, std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        host::Image frame = frameAfter(3);
        while (!done(frame) && std::chrono::steady_clock::now() < deadline) {
            frame = frameAfter(1);
        }
        return frame;
    }
    // The first frame that done is true of and that equals the frame before
    // it, within bound (the last one otherwise): a still picture once every
    // change made before the call has come through OBS's output, which runs
    // a varying number of frames behind the render on a busy machine.
    template <typename Done> host::Image settledWhen(Done done, std::chrono::seconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        host::Image previous = frameAfter(1);
        host::Image frame = frameAfter(1);
        while (!(done(frame) && !frame.empty() && frame.width == previous.width &&
                 frame.height == previous.height && frame.rgba == previous.rgba) &&
               std::chrono::steady_clock::now() < deadline) {
            previous = std::move(frame);
            frame = frameAfter(1);
        }
        return frame;
    }
    host::Image settled(std::chrono::seconds bound = std::chrono::seconds(30)) {
        return settledWhen([](const host::Image&) { return true; }, bound);
    }

    // What OBS wrote into its log since the last session started, its
    // shutdown included once that is over.
    static std::string lastLog();
    // libobs's allocations still held after the last session shut down,
    // beyond those held before it started.
    static long allocationsLeft();

private:
    ObsSession() = default;
    static void onFrame(void* param, video_data* frame);

    struct XServer;
    std::unique_ptr<XServer> x_;
    obs_scene_t* scene_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool started_ = false;
    bool capturing_ = false;

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::uint64_t framesSeen_ = 0;
    host::Image latest_;
};

// Settings for a filter: every tile shows the performer, in blue, without
// grout or stripes (the tile wall's pixels sorted in tests/analysis).
obs_data_t* everyTileSettings();

} // namespace obstest
