// OBS's own figures with the filter: libobs 29 started headless (as the OBS
// tests start it), the bundled photo stretched over a 1280x720 or 1920x1080
// canvas on OBS's image source, without the filter, with it on the shared
// path (OBS's GL context) and on the copy path (the module's own context).
// Each iteration lets OBS render 30 frames (a second at 30 fps) and reads
// its moving average of the graphics thread's frame time; the process's CPU
// time over the same second gives the cores the whole of OBS used. The
// filter's own cost per frame is the difference to the run without it.
#include "cpu_time.h"
#include "obs_session.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kFramesPerIteration = 30;

enum class Path { None, Shared, Copied };

void ObsFrame(benchmark::State& state) {
    const auto height = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t width = height * 16 / 9;
    const auto path = static_cast<Path>(state.range(1));
    std::string reason;
    const auto photo = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", reason);
    if (!photo) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("quillo-obs-bench-" + std::to_string(::getpid()) + ".png");
    if (!host::savePng(
            file.string(),
            host::resampleBilinear(*photo, static_cast<int>(width), static_cast<int>(height)),
            reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    {
        auto obs = obstest::ObsSession::start(width, height, reason);
        if (!obs) {
            std::filesystem::remove(file);
            state.SkipWithError(reason.c_str());
            return;
        }
        obs_source_t* source = obs->addImage("photo", file.string());
        obs_source_t* filter = nullptr;
        if (path != Path::None) {
            obs_data_t* settings = obs_data_create();
            obs_data_set_int(settings, "person", 1); // AI Person: the analysis runs
            obs_data_set_bool(settings, "force_copy_path", path == Path::Copied);
            filter = obs->addFilter(source, "look", settings);
            obs_data_release(settings);
        }
        obs->frameAfter(kFramesPerIteration); // settled: textures made, analysis running
        double frameNs = 0.0;
        double cores = 0.0;
        for (auto _ : state) {
            const double cpuBefore = bench::processCpuSeconds();
            const auto wallBefore = std::chrono::steady_clock::now();
            obs->frameAfter(kFramesPerIteration);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore)
                    .count();
            cores += (bench::processCpuSeconds() - cpuBefore) / wall;
            frameNs += static_cast<double>(obs_get_average_frame_time_ns());
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["obs_frame_ms"] = frameNs / n / 1e6;
        state.counters["cores"] = cores / n;
        state.counters["lagged"] = obs_get_lagged_frames();
        static const char* const kNames[] = {"no filter", "shared path", "copy path"};
        state.SetLabel(kNames[state.range(1)]);
        obs_source_release(filter);
        obs_source_release(source);
    }
    std::filesystem::remove(file);
}

BENCHMARK(ObsFrame)
    ->ArgsProduct({{720, 1080}, {0, 1, 2}})
    ->ArgNames({"height", "path"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
