// Host-thread cost of one processFrame (plugMain code 17) at 1920x1080, the
// module driven as a live host drives it: the calling thread's CPU time and
// the call's wall time per frame, with mean, median and 95th percentile.
// On Mesa's llvmpipe the GL work runs on the CPU, partly inside the call on
// this thread and partly on llvmpipe's own threads; only the former is
// counted as host-thread time. process_cpu_ms shows what the whole process
// spent per frame (llvmpipe's threads and the analysis worker included).

#include "cpu_time.h"
#include "ffgl/abi.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "sample_stats.h"
#include "still_frame.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Frames are paced like a 30 fps show, so the plugin's clock, its flips and
// its analysis (at most 30 submissions a second) run as they would live.
constexpr std::chrono::microseconds kFramePeriod{33333};
constexpr int kMeasuredFrames = 300;
constexpr int kMinWarmUpFrames = 60;
constexpr std::chrono::seconds kWarmUpBound{30};

using Clock = std::chrono::steady_clock;

// One GL context and one loaded module for the whole binary, as a host has.
struct Stage {
    std::unique_ptr<host::GlContext> gl;
    std::unique_ptr<host::PluginModule> module;
    std::string error;

    Stage() {
        gl = host::GlContext::create(error);
        if (!gl) {
            error = "no OpenGL 4.1 core context: " + error;
            return;
        }
        module = host::PluginModule::load(QUILLO_MODULE_PATH, error);
    }
    ~Stage() {
        if (module) {
            module->callValue(ffgl::kDeinitialise, 0);
        }
        module.reset();
    }
};

Stage& stage() {
    static Stage slot;
    return slot;
}

bool setParameter(const host::Instance& instance, const host::ParameterCatalog& catalog,
                  const std::string& name, const std::string& value, std::string& error) {
    const auto setting = catalog.resolve(name, value, error);
    if (!setting) {
        return false;
    }
    if (instance.setParameter(setting->index, setting->value) != ffgl::kSuccess) {
        error = "the plugin refused " + name + "=" + value;
        return false;
    }
    return true;
}

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

void hostFrame(benchmark::State& state, const char* personMode) {
    Stage& shared = stage();
    if (!shared.module) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    const std::vector<std::uint8_t> pixels = bench::pillarboxedStill(kWidth, kHeight, error);
    if (pixels.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const host::ParameterCatalog catalog = host::ParameterCatalog::read(*shared.module);
    // Declared before the instance, which must go first: releasing it joins
    // the worker and deletes the plugin's GL objects.
    const host::HostTexture input(pixels, {.width = kWidth, .height = kHeight});
    const host::HostFramebuffer target({.width = kWidth, .height = kHeight});
    std::unique_ptr<host::Instance> instance =
        host::Instance::create(*shared.module, kWidth, kHeight, error);
    if (!instance || !target.complete()) {
        state.SkipWithError(instance ? "host framebuffer incomplete" : error.c_str());
        return;
    }
    const host::ParameterInfo* flipSpeed = catalog.find("Flip Speed");
    if (flipSpeed == nullptr) {
        state.SkipWithError("no Flip Speed parameter");
        return;
    }
    const float liveFlipSpeed = instance->parameter(flipSpeed->index);
    if (!setParameter(*instance, catalog, "Person", personMode, error) ||
        !setParameter(*instance, catalog, "Flip Speed", "0", error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    // Warm-up with the tiles held still: the performer appearing in the
    // picture shows that analysis results are flowing.
    const bool analysing = std::string(personMode) != "Whole Frame";
    auto next = Clock::now();
    instance->process(input.record(), target.name());
    const std::vector<std::uint8_t> first = target.read();
    const auto bound = Clock::now() + kWarmUpBound;
    bool flowing = !analysing;
    for (int frame = 1; frame < kMinWarmUpFrames || !flowing; ++frame) {
        if (Clock::now() > bound) {
            state.SkipWithError("no analysis result within the warm-up");
            return;
        }
        next += kFramePeriod;
        std::this_thread::sleep_until(next);
        instance->process(input.record(), target.name());
        flowing = flowing || target.read() != first;
    }
    instance->setParameter(flipSpeed->index, liveFlipSpeed);

    std::vector<double> cpuMs;
    std::vector<double> wallMs;
    cpuMs.reserve(kMeasuredFrames);
    wallMs.reserve(kMeasuredFrames);
    const double processStart = bench::processCpuSeconds();
    next = Clock::now();
    for (auto _ : state) {
        const double cpu0 = bench::threadCpuSeconds();
        const auto wall0 = Clock::now();
        const ffgl::FFUInt32 result = instance->process(input.record(), target.name());
        const auto wall1 = Clock::now();
        const double cpu1 = bench::threadCpuSeconds();
        if (result != ffgl::kSuccess) {
            state.SkipWithError("processFrame failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(wall1 - wall0).count());
        cpuMs.push_back((cpu1 - cpu0) * 1e3);
        wallMs.push_back(milliseconds(wall1 - wall0));

        // Untimed: llvmpipe finishes the frame, as a host's buffer swap would
        // make it, then the next frame waits for its moment.
        state.PauseTiming();
        glFinish();
        next += kFramePeriod;
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
    }
    const double processCpuMs = (bench::processCpuSeconds() - processStart) * 1e3;
    const double frames = static_cast<double>(cpuMs.size());
    if (cpuMs.empty()) {
        return;
    }
    double cpuSum = 0.0;
    for (const double ms : cpuMs) {
        cpuSum += ms;
    }
    state.counters["host_cpu_ms"] = cpuSum / frames;
    state.counters["host_cpu_median_ms"] = bench::percentile(cpuMs, 50.0);
    state.counters["host_cpu_p95_ms"] = bench::percentile(cpuMs, 95.0);
    state.counters["wall_median_ms"] = bench::percentile(wallMs, 50.0);
    state.counters["wall_p95_ms"] = bench::percentile(wallMs, 95.0);
    state.counters["process_cpu_ms"] = processCpuMs / frames;
}

} // namespace

// "AI Person" runs the analysis on every input; "Whole Frame" runs none and
// is the baseline for what the analysis adds on the host thread.
BENCHMARK_CAPTURE(hostFrame, ai_person_1080p, "AI Person")
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostFrame, whole_frame_1080p, "Whole Frame")
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
