// Frames per second of the analysis worker's network step on the bundled
// photograph (samples/astronaut.png): Net::run of each network on the
// picture squeezed to its input, one thread. The worker's other per-frame
// steps (mask smoothing, region, box, head) are not part of this timing.

#include "analysis_image.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void runOnPhoto(benchmark::State& state, const fx::ModelDesc* desc, float lo, float hi) {
    std::string error;
    const auto photo = bench::loadPhoto(error);
    if (!photo) {
        state.SkipWithError(error.c_str());
        return;
    }
    fx::Net net;
    net.load(*desc);
    const fx::TensorShape shape = net.shape(net.inputIndex());
    const std::vector<float> input =
        host::averagedRgb(*photo, {0, 0, photo->width, photo->height}, shape.w, shape.h, lo, hi);
    std::copy(input.begin(), input.end(), net.input());
    for (auto _ : state) {
        net.run();
        benchmark::DoNotOptimize(net.output(0));
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Segmentation inputs span [0, 1], the face detector's [-1, 1].
BENCHMARK_CAPTURE(runOnPhoto, square, &fx::kSegSquareModel, 0.0f, 1.0f)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(runOnPhoto, landscape, &fx::kSegLandscapeModel, 0.0f, 1.0f)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(runOnPhoto, face, &fx::kFaceModel, -1.0f, 1.0f)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
