/*
 * Times one embedded network and prints the median and minimum of its runs. The arguments are
 * checked first, then one fx::Net is loaded, its input filled with a fixed pattern, and one
 * untimed run made before the timed ones. That same net serves every run, and its input is filled
 * only once.
 */
#include "tools/quillo_nn/commands.h"

#include "fx/nn/net.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ostream>
#include <vector>

namespace quillo_nn {
namespace {

// A smooth picture in every network's input range, so activations look real.
void fillInput(fx::Net& net) {
    const fx::TensorShape s = net.shape(net.inputIndex());
    float* x = net.input();
    for (std::size_t i = 0; i < fx::elementCount(s); ++i) {
        // Gives the same values on every call, from 0.25 to just under 0.75: i = 1 leaves 919, so
        // x[1] is 0.25 + 0.5 * 0.919 = 0.7095.
        x[i] = 0.25f + 0.5f * static_cast<float>((i * 7919u) % 1000u) / 1000.0f;
    }
}

double runMilliseconds(fx::Net& net) {
    const auto start = std::chrono::steady_clock::now();
    net.run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int benchCommand(Args args, std::ostream& out, std::ostream& err) {
    const NamedModel* model = modelArgument(args, err);
    if (model == nullptr) {
        return kExitUsage;
    }
    int runs = 20;
    if (args.size() == 3 && args[1] == "--runs") {
        const std::string_view text = args[2];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), runs);
        // Comparing end with the end of the text refuses trailing characters, as in "20x". Zero
        // parses without error, so runs < 1 catches it, which also keeps times non-empty for
        // front() below.
        if (ec != std::errc() || end != text.data() + text.size() || runs < 1) {
            err << "quillo-nn: --runs needs a positive count\n";
            return kExitUsage;
        }
    } else if (args.size() != 1) {
        err << "quillo-nn: bench takes a network name and optionally --runs N\n";
        return kExitUsage;
    }

    fx::Net net;
    if (!net.load(*model->desc)) {
        err << "quillo-nn: the " << model->name << " descriptor does not load: " << net.loadFault()
            << "\n";
        return kExitFailure;
    }
    fillInput(net);
    net.run(); // warm-up: first touch of every buffer
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        times.push_back(runMilliseconds(net));
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // Four sorted times 1, 2, 3, 10 give (2 + 3) / 2 = 2.5; five would give times[2].
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    out << model->name << ": " << runs << " runs, median " << median << " ms, minimum "
        << times.front() << " ms per run\n";
    return kExitOk;
}

} // namespace quillo_nn
