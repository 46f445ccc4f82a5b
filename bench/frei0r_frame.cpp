// CPU time per frame of the frei0r filter itself, loaded as hosts load it
// (dlopen, f0r_update) with Mesa's llvmpipe on one rasteriser thread: with
// the person analysis ("AI Person", every frame waiting for its own) and
// without it ("Whole Frame"), at 720p and 1080p, on the bundled photograph.
// "rows_on_cpu" is the same layer with the frame's trip as it was (rows
// turned over on the CPU both ways), built for the tests; both run in this
// process, interleaved by the repetitions. The process's CPU time is
// counted: llvmpipe and the analysis worker run on threads of their own.
#include "cpu_time.h"
#include "frei0r/frei0r_abi.h"
#include "host/dynamic_library.h"
#include "host/image_io.h"
#include "host/image_ops.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPersonParam = 11;
constexpr double kAiPerson = 1.0 / 3.0;
constexpr double kWholeFrame = 1.0;
// A frame this long after the one before is the next frame, not a seek.
constexpr double kFrameStep = 1.0 / 25.0;

struct Module {
    std::unique_ptr<host::DynamicLibrary> library;
    f0r::InstanceHandle (*construct)(unsigned int, unsigned int) = nullptr;
    void (*destruct)(f0r::InstanceHandle) = nullptr;
    void (*setParamValue)(f0r::InstanceHandle, f0r::ParamHandle, int) = nullptr;
    void (*update)(f0r::InstanceHandle, double, const std::uint32_t*, std::uint32_t*) = nullptr;
    std::string error;
};

// Loaded once, after llvmpipe is told to use one thread.
Module& module(const char* path) {
    static std::vector<std::pair<std::string, std::unique_ptr<Module>>> loaded;
    for (auto& [name, slot] : loaded) {
        if (name == path) {
            return *slot;
        }
    }
#if defined(_WIN32)
    _putenv_s("LP_NUM_THREADS", "1");
#else
    setenv("LP_NUM_THREADS", "1", 1);
#endif
    auto slot = std::make_unique<Module>();
    slot->library = host::DynamicLibrary::open(path, slot->error);
    if (slot->library != nullptr) {
        auto init = reinterpret_cast<int (*)()>(slot->library->symbol("f0r_init"));
        slot->construct =
            reinterpret_cast<decltype(slot->construct)>(slot->library->symbol("f0r_construct"));
        slot->destruct =
            reinterpret_cast<decltype(slot->destruct)>(slot->library->symbol("f0r_destruct"));
        slot->setParamValue = reinterpret_cast<decltype(slot->setParamValue)>(
            slot->library->symbol("f0r_set_param_value"));
        slot->update =
            reinterpret_cast<decltype(slot->update)>(slot->library->symbol("f0r_update"));
        if (init == nullptr || init() == 0 || slot->construct == nullptr ||
            slot->destruct == nullptr || slot->setParamValue == nullptr ||
            slot->update == nullptr) {
            slot->error = std::string("not a frei0r module: ") + path;
            slot->library.reset();
        }
    }
    loaded.emplace_back(path, std::move(slot));
    return *loaded.back().second;
}

void filterFrame(benchmark::State& state, const char* path, int width, int height, double person) {
    Module& f0r = module(path);
    if (f0r.library == nullptr) {
        state.SkipWithError(f0r.error.c_str());
        return;
    }
    std::string error;
    const auto photo = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    if (!photo) {
        state.SkipWithError(error.c_str());
        return;
    }
    const host::Image frame = host::resampleBilinear(*photo, width, height);
    std::vector<std::uint32_t> in(static_cast<std::size_t>(width) * height);
    std::memcpy(in.data(), frame.rgba.data(), frame.rgba.size());
    std::vector<std::uint32_t> out(in.size());
    const f0r::InstanceHandle instance =
        f0r.construct(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    if (instance == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    f0r.setParamValue(instance, &person, kPersonParam);
    double time = 0.0;
    // Untimed: llvmpipe compiles each shader on its first use.
    for (int i = 0; i < 3; ++i, time += kFrameStep) {
        f0r.update(instance, time, in.data(), out.data());
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = bench::processCpuSeconds();
        f0r.update(instance, time, in.data(), out.data());
        seconds += bench::processCpuSeconds() - start;
        time += kFrameStep;
    }
    state.counters["cpu_ms_per_frame"] = seconds * 1e3 / static_cast<double>(state.iterations());
    f0r.destruct(instance);
}

#define QUILLO_FILTER_FRAMES(name, path)                                                           \
    BENCHMARK_CAPTURE(filterFrame, name##_analysis_720p, path, 1280, 720, kAiPerson)               \
        ->MeasureProcessCPUTime()                                                                  \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(filterFrame, name##_no_analysis_720p, path, 1280, 720, kWholeFrame)          \
        ->MeasureProcessCPUTime()                                                                  \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(filterFrame, name##_analysis_1080p, path, 1920, 1080, kAiPerson)             \
        ->MeasureProcessCPUTime()                                                                  \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(filterFrame, name##_no_analysis_1080p, path, 1920, 1080, kWholeFrame)        \
        ->MeasureProcessCPUTime()                                                                  \
        ->Unit(benchmark::kMillisecond)

QUILLO_FILTER_FRAMES(quillo_mosaic, QUILLO_FREI0R_MODULE_PATH);
#if defined(QUILLO_FREI0R_ROW_TURNING_MODULE_PATH)
QUILLO_FILTER_FRAMES(rows_on_cpu, QUILLO_FREI0R_ROW_TURNING_MODULE_PATH);
#endif

} // namespace

BENCHMARK_MAIN();
