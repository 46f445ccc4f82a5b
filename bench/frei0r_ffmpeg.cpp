// Frames per second through ffmpeg's frei0r filter at 720p and 1080p: our
// filter with the person analysis (every frame waits for its own, as a file
// render does) and without it ("Person" at "Whole Frame"), beside a
// CPU-only filter of Debian's frei0r-plugins (pixeliz0r, a tile effect) on
// the same clip, in the same run. Each iteration renders kFrames frames of
// ffmpeg's testsrc2 to the null muxer; the figure includes decoding the
// source and the conversion to RGBA, the same for every filter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFrames = 50;

// "Person" is the 12th parameter; 1/3 is "AI Person", 1 "Whole Frame". The
// others before it at their defaults.
constexpr const char* kLookDefaults = "0.45|0.85|0.25|0.4|n|0.45|y|0|0.5|0.55|1.0|";

std::string filterFor(int which) {
    switch (which) {
    case 0:
        return std::string("frei0r=filter_name=quillo_mosaic:filter_params=") + kLookDefaults +
               "0.3333";
    case 1:
        return std::string("frei0r=filter_name=quillo_mosaic:filter_params=") + kLookDefaults +
               "1.0";
    default:
        return "frei0r=filter_name=pixeliz0r";
    }
}

void ThroughFfmpeg(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    const std::string command = "FREI0R_PATH=" QUILLO_FREI0R_MODULE_DIR
                                ":/usr/lib/frei0r-1 ffmpeg -nostdin -v error "
                                "-f lavfi -i testsrc2=size=" +
                                std::to_string(width) + "x" + std::to_string(height) +
                                ":rate=25 -frames:v " + std::to_string(kFrames) + " -vf '" +
                                filterFor(static_cast<int>(state.range(1))) + "' -f null -";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    static const char* const kNames[] = {"quillo_mosaic, analysis", "quillo_mosaic, no analysis",
                                         "pixeliz0r (CPU)"};
    state.SetLabel(kNames[state.range(1)]);
}

BENCHMARK(ThroughFfmpeg)
    ->ArgNames({"height", "filter"})
    ->ArgsProduct({{720, 1080}, {0, 1, 2}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
