// OBS's own figures with the filter: libobs 29 started headless (as the OBS
// tests start it), the bundled photo stretched over a 1280x720 or 1920x1080
// canvas on OBS's image source, without the filter, with it on the shared
// path (OBS's GL context) and on the copy path (the module's own context).
// Each iteration lets OBS render 30 frames (a second at 30 fps) and reads
// its moving average of the graphics thread's frame time; the process's CPU
// time over the same second gives the cores the whole of OBS used. The
// filter's own cost per frame is the difference to the run without it.
// OBS's lagged frames (the graphics thread missing a frame's moment) and the
// output's skipped frames, counted over the timed seconds, tell whether the
// 30 fps are kept: on llvmpipe on a shared machine they depend on the load,
// so this is measured here, not held by a test. The analysis worker's share
// of a core is the CPU time of the threads the filter started (not those
// named llvmpipe's, which draw for OBS's context) over the wall time.
#include "cpu_time.h"
#include "obs_session.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFramesPerIteration = 30;

namespace fs = std::filesystem;

// The threads of this process by id, with their names.
std::map<int, std::string> threadsNow() {
    std::map<int, std::string> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads[std::stoi(entry.path().filename().string())] = name;
    }
    return threads;
}

// Nanoseconds the thread has run on a CPU (the scheduler's own count); 0
// once it is gone.
double threadRunNs(int id) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(id) + "/schedstat");
    double ns = 0.0;
    schedstat >> ns;
    return ns;
}

// The threads that appeared since `before` and are not the renderer's.
std::set<int> filterThreads(const std::map<int, std::string>& before) {
    std::set<int> own;
    for (const auto& [id, name] : threadsNow()) {
        if (!before.contains(id) && name.rfind("llvmpipe", 0) != 0) {
            own.insert(id);
        }
    }
    return own;
}

double runNs(const std::set<int>& threads) {
    double ns = 0.0;
    for (int id : threads) {
        ns += threadRunNs(id);
    }
    return ns;
}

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
        obs->frameAfter(kFramesPerIteration); // OBS's own threads all started
        const std::map<int, std::string> threadsBefore = threadsNow();
        obs_source_t* filter = nullptr;
        if (path != Path::None) {
            obs_data_t* settings = obs_data_create();
            obs_data_set_int(settings, "person", 1); // AI Person: the analysis runs
            obs_data_set_bool(settings, "force_copy_path", path == Path::Copied);
            filter = obs->addFilter(source, "look", settings);
            obs_data_release(settings);
        }
        obs->frameAfter(kFramesPerIteration); // settled: textures made, analysis running
        const std::set<int> worker = filterThreads(threadsBefore);
        const std::uint32_t laggedBefore = obs_get_lagged_frames();
        const std::uint32_t momentsBefore = obs_get_total_frames();
        const std::uint32_t skippedBefore = video_output_get_skipped_frames(obs_get_video());
        double frameNs = 0.0;
        double cores = 0.0;
        double workerCores = 0.0;
        for (auto _ : state) {
            const double cpuBefore = bench::processCpuSeconds();
            const double workerBefore = runNs(worker);
            const auto wallBefore = std::chrono::steady_clock::now();
            obs->frameAfter(kFramesPerIteration);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore)
                    .count();
            cores += (bench::processCpuSeconds() - cpuBefore) / wall;
            workerCores += (runNs(worker) - workerBefore) / 1e9 / wall;
            frameNs += static_cast<double>(obs_get_average_frame_time_ns());
        }
        const auto n = static_cast<double>(state.iterations());
        const std::uint32_t lagged = obs_get_lagged_frames() - laggedBefore;
        // OBS's total counts every frame moment, the lagged ones among them.
        const std::uint32_t moments = obs_get_total_frames() - momentsBefore;
        const std::uint32_t skipped =
            video_output_get_skipped_frames(obs_get_video()) - skippedBefore;
        state.counters["obs_frame_ms"] = frameNs / n / 1e6;
        state.counters["cores"] = cores / n;
        if (path != Path::None) {
            // On the shared path the filter starts one thread, the analysis
            // worker. The copy path's own context may bring Mesa's threads
            // too, named as the graphics thread that made them: then the
            // share is theirs and the worker's together.
            state.counters[worker.size() == 1 ? "worker_cores" : "filter_threads_cores"] =
                workerCores / n;
            state.counters["filter_threads"] = static_cast<double>(worker.size());
        }
        // The output gets its 30 frames a second whatever happens (OBS hands
        // on the last frame again for a lagged one): the lagged share is
        // what tells whether the graphics thread keeps up.
        state.counters["lagged_pct"] =
            moments > 0 ? 100.0 * lagged / static_cast<double>(moments) : 0.0;
        state.counters["skipped"] = skipped;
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
