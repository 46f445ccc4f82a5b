// Analyses per second of the live path: the plugin's own instance (its
// shell, the tile wall and the person analysis) drawn at a host's frame rate
// on the 1080p still, one frame per frame period of real time so that the
// worker runs as it would live. The plugin's clock either steps by exactly
// one frame period per frame, as a host locked to its display calls, or is
// the steady clock read at each call (the waking jitter of a real host).
// Counted: results taken per second of the plugin's clock, read-backs started
// and dropped, the worker thread's share of a core and the host thread's
// share spent inside processFrame, with its median and 95th percentile, and
// on the steady clock the frames skipped because llvmpipe missed their moment.

#include "cpu_time.h"
#include "effects/mosaic/mosaic.h"
#include "ffgl/frame_clock.h"
#include "ffgl/param_codes.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "plugin/fx_plugin.h"
#include "sample_stats.h"
#include "still_frame.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMeasuredSeconds = 6.0;
constexpr std::uint64_t kWarmUpResults = 3;
constexpr std::chrono::seconds kWarmUpBound{30};

using Clock = std::chrono::steady_clock;

enum class HostClock {
    FrameSteps, // the plugin's clock advances exactly one period per frame
    Steady,     // the plugin reads the steady clock, as it does in a host
};

// One GL context for the binary, as a host has.
struct Stage {
    std::unique_ptr<host::GlContext> gl;
    std::string error;

    Stage() {
        gl = host::GlContext::create(error);
        if (!gl) {
            error = "no OpenGL 4.1 core context: " + error;
        }
    }
};

Stage& stage() {
    static Stage slot;
    return slot;
}

// The plugin's clock in FrameSteps mode. Read on the host thread only.
std::int64_t steppedNanoseconds = 0;
std::int64_t steppedClock() {
    return steppedNanoseconds;
}

// The worker's CPU time, read on the worker at the start of each analysis.
struct WorkerProbe {
    std::atomic<double> cpuSeconds{0.0};
    static void atAnalysis(void* context) {
        static_cast<WorkerProbe*>(context)->cpuSeconds.store(bench::threadCpuSeconds());
    }
};

void analysisRate(benchmark::State& state, double framesPerSecond, HostClock hostClock) {
    const Stage& shared = stage();
    if (!shared.gl) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    const std::vector<std::uint8_t> pixels = bench::pillarboxedStill(kWidth, kHeight, error);
    if (pixels.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    fx::setClockSourceForTesting(hostClock == HostClock::FrameSteps ? steppedClock : nullptr);
    const host::HostTexture input(pixels, {.width = kWidth, .height = kHeight});
    const host::HostFramebuffer target({.width = kWidth, .height = kHeight});
    auto plugin = std::make_unique<FxPlugin>(mosaic::kMosaicDesc);
    for (ffgl::FFUInt32 i = 0; i < plugin->numParameters(); ++i) {
        plugin->setParameter(i, ffgl::hostDefault(*plugin->paramDesc(i)));
    }
    const ffgl::FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    if (!target.complete() || plugin->initGL(&viewport) != ffgl::kSuccess) {
        state.SkipWithError("the plugin's GL set-up failed");
        return;
    }
    // The instance is not const; only its accessor is.
    WorkerProbe probe;
    const_cast<fx::Subject&>(plugin->analysis()).setAnalysisHook(WorkerProbe::atAnalysis, &probe);

    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* records[1] = {&record};
    const ffgl::ProcessOpenGLStruct process{1, records, target.name()};
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / framesPerSecond));
    std::int64_t frameIndex = 0;
    // Later than any clock reading of an earlier run: the plugin's clock
    // never runs backwards across instances.
    const std::int64_t clockBase =
        std::max(steppedNanoseconds, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         Clock::now().time_since_epoch())
                                         .count()) +
        1'000'000'000;
    auto next = Clock::now();
    // Waits for the next frame's moment and sets the plugin's clock to it.
    // On the steady clock a moment already past is skipped, as a host
    // drops a frame that missed its display refresh; stepped frames are
    // all drawn, however long llvmpipe takes.
    std::int64_t skipped = 0;
    auto awaitFrame = [&] {
        steppedNanoseconds =
            clockBase + std::llround(static_cast<double>(frameIndex++) * 1e9 / framesPerSecond);
        next += period;
        while (hostClock == HostClock::Steady && next < Clock::now()) {
            next += period;
            ++skipped;
        }
        std::this_thread::sleep_until(next);
        glViewport(0, 0, kWidth, kHeight);
    };

    const auto bound = Clock::now() + kWarmUpBound;
    while (plugin->analysis().stats().taken < kWarmUpResults) {
        awaitFrame();
        if (Clock::now() > bound || plugin->processFrame(&process) != ffgl::kSuccess) {
            state.SkipWithError("no analysis results within the warm-up");
            plugin->releaseGL();
            return;
        }
        glFinish(); // as a host's buffer swap makes it
    }

    const auto frames = static_cast<std::int64_t>(std::llround(kMeasuredSeconds * framesPerSecond));
    std::vector<double> cpuMs;
    std::vector<double> wallMs;
    cpuMs.reserve(static_cast<std::size_t>(frames));
    wallMs.reserve(static_cast<std::size_t>(frames));
    const std::int64_t skippedBefore = skipped;
    const fx::SubjectStats before = plugin->analysis().stats();
    const double workerBefore = probe.cpuSeconds.load();
    const double clockBefore = fx::processClockSeconds();
    const auto wallBefore = Clock::now();
    for (auto _ : state) {
        for (std::int64_t i = 0; i < frames; ++i) {
            awaitFrame();
            const double cpu0 = bench::threadCpuSeconds();
            const auto wall0 = Clock::now();
            const ffgl::FFUInt32 result = plugin->processFrame(&process);
            const auto wall1 = Clock::now();
            const double cpu1 = bench::threadCpuSeconds();
            if (result != ffgl::kSuccess) {
                state.SkipWithError("processFrame failed");
                break;
            }
            cpuMs.push_back((cpu1 - cpu0) * 1e3);
            wallMs.push_back(std::chrono::duration<double, std::milli>(wall1 - wall0).count());
            glFinish();
        }
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    const double clockSeconds = fx::processClockSeconds() - clockBefore;
    const fx::SubjectStats after = plugin->analysis().stats();
    const double workerSeconds = probe.cpuSeconds.load() - workerBefore;
    plugin->releaseGL();
    plugin.reset();
    fx::setClockSourceForTesting(nullptr);
    if (cpuMs.empty() || clockSeconds <= 0.0 || wallSeconds <= 0.0) {
        return;
    }

    double hostCpuSeconds = 0.0;
    for (const double ms : cpuMs) {
        hostCpuSeconds += ms * 1e-3;
    }
    state.counters["analyses_per_s"] =
        static_cast<double>(after.taken - before.taken) / clockSeconds;
    state.counters["submitted_per_s"] =
        static_cast<double>(after.submitted - before.submitted) / clockSeconds;
    state.counters["dropped_per_s"] =
        static_cast<double>(after.dropped - before.dropped) / clockSeconds;
    state.counters["worker_core_pct"] = 100.0 * workerSeconds / wallSeconds;
    state.counters["host_core_pct"] = 100.0 * hostCpuSeconds / wallSeconds;
    state.counters["host_cpu_median_ms"] = bench::percentile(cpuMs, 50.0);
    state.counters["host_call_p95_ms"] = bench::percentile(wallMs, 95.0);
    if (hostClock == HostClock::Steady) {
        state.counters["frames_skipped"] = static_cast<double>(skipped - skippedBefore);
    }
}

} // namespace

// The host's frame rates that matter: film, television, the usual display and
// a fast gaming display; then 60 fps on the steady clock.
BENCHMARK_CAPTURE(analysisRate, steps_24fps_1080p, 24.0, HostClock::FrameSteps)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(analysisRate, steps_30fps_1080p, 30.0, HostClock::FrameSteps)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(analysisRate, steps_60fps_1080p, 60.0, HostClock::FrameSteps)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(analysisRate, steps_144fps_1080p, 144.0, HostClock::FrameSteps)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(analysisRate, steady_60fps_1080p, 60.0, HostClock::Steady)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
