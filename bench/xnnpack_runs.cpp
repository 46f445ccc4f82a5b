// quillo-xnnpack-runs NETWORK RUNS: builds XNNPACK's graph of an embedded
// network (one thread, the input quillo-nn bench uses), runs it once to touch
// every buffer and then RUNS times, and prints nothing else. Made for counting
// instructions under an emulator (tools/arm64-instructions.sh), where a
// difference of two run counts cancels loading and exit; it needs no Google
// Benchmark, so a cross build without the benchmarks can have it.

#include "xnnpack_graph.h"

#include "fx/nn/models/models.h"
#include "fx/nn/tensor_shape.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

struct Network {
    std::string_view name;
    const fx::ModelDesc* desc;
};

constexpr Network kNetworks[] = {
    {"square", &fx::kSegSquareModel},
    {"landscape", &fx::kSegLandscapeModel},
    {"face", &fx::kFaceModel},
};

} // namespace

int main(int argc, char** argv) {
    const Network* network = nullptr;
    int runs = 0;
    if (argc == 3) {
        for (const Network& n : kNetworks) {
            network = n.name == argv[1] ? &n : network;
        }
        const std::string_view text = argv[2];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), runs);
        runs = ec == std::errc() && end == text.data() + text.size() ? runs : 0;
    }
    if (network == nullptr || runs < 1) {
        std::fprintf(stderr, "usage: quillo-xnnpack-runs square|landscape|face RUNS\n");
        return 2;
    }
    bench::XnnpackGraph graph;
    if (!graph.build(*network->desc)) {
        std::fprintf(stderr, "quillo-xnnpack-runs: %s\n", graph.error().c_str());
        return 1;
    }
    // As quillo-nn bench fills its input.
    float* x = graph.input();
    const std::size_t count = fx::elementCount(network->desc->shapes[network->desc->input]);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = 0.25f + 0.5f * static_cast<float>((i * 7919u) % 1000u) / 1000.0f;
    }
    for (int i = 0; i <= runs; ++i) {
        if (!graph.run()) {
            std::fprintf(stderr, "quillo-xnnpack-runs: the run failed\n");
            return 1;
        }
    }
    return 0;
}
