// Memory of each loaded embedded network: the tensors and float32 weights a
// Net holds, what the heap grew by while loading it, and the published
// figures the network's tables give. The time is that of Net::load.

#include "fx/nn/models/models.h"
#include "fx/nn/net.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Bytes in use on the heap; 0 where the C library cannot tell.
std::size_t heapInUse() {
#if defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

struct Published {
    const fx::ModelDesc* desc;
    double tensorBytes;
    double weightBytes;
};

// Float32 tensor memory and float32 weights (with biases) of each network.
const Published kSquare{&fx::kSegSquareModel, 29960096, 425604};
const Published kLandscape{&fx::kSegLandscapeModel, 16856992, 425604};
const Published kFace{&fx::kFaceModel, 9898496, 405560};

void loadNetwork(benchmark::State& state, const Published& published) {
    double tensorBytes = 0;
    double weightBytes = 0;
    double heapBytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        fx::Net net;
        net.load(*published.desc);
        heapBytes = static_cast<double>(heapInUse() - before);
        state.PauseTiming();
        tensorBytes = 0;
        weightBytes = 0;
        for (std::int32_t t = 0; t < net.tensorCount(); ++t) {
            tensorBytes += static_cast<double>(fx::elementCount(net.shape(t)) * sizeof(float));
        }
        for (const fx::Op& op : net.ops()) {
            weightBytes +=
                static_cast<double>((op.weights.size() + op.bias.size()) * sizeof(float));
        }
        state.ResumeTiming();
    }
    state.counters["tensor_MB"] = tensorBytes / 1e6;
    state.counters["weight_kB"] = weightBytes / 1e3;
    state.counters["heap_MB"] = heapBytes / 1e6;
    state.counters["published_tensor_MB"] = published.tensorBytes / 1e6;
    state.counters["published_weight_kB"] = published.weightBytes / 1e3;
}

} // namespace

BENCHMARK_CAPTURE(loadNetwork, square, kSquare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadNetwork, landscape, kLandscape)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadNetwork, face, kFace)->Unit(benchmark::kMillisecond);
