/*
 * Times a network on a fixed input and prints the median and the minimum of its runs, with a table
 * of per-op times on request. The options are parsed first and the instruction set is chosen
 * before a network is loaded, so that loading and running see the same choice. One untimed run
 * comes before the timed ones. The per-op measurement uses a second network with the same input,
 * and a digest of the output bits at the end lets two runs or two instruction sets be compared.
 */
#include "tools/quillo_nn/commands.h"
#include "tools/quillo_nn/core_clock.h"
#include "tools/quillo_nn/op_table.h"

#include "fx/nn/fast_kernels.h"
#include "fx/nn/net.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <hwy/targets.h>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace quillo_nn {
namespace {

// A smooth picture in every network's input range, so activations look real.
void fillInput(fx::Net& net) {
    const fx::TensorShape s = net.shape(net.inputIndex());
    float* x = net.input();
    for (std::size_t i = 0; i < fx::elementCount(s); ++i) {
        // 7919 and 1000 share no factor, so the remainder goes through 1000 different values
        // before it repeats; element 1 gets 919 and so 0.7095. The values stay from 0.25 to just
        // under 0.75 and depend on the index alone, which keeps the digest comparable between
        // runs.
        x[i] = 0.25f + 0.5f * static_cast<float>((i * 7919u) % 1000u) / 1000.0f;
    }
}

double runMilliseconds(fx::Net& net) {
    // steady_clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    net.run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 3,
// 10 gives 2.5. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// FNV-1a over the bits of the outputs, to compare runs without writing files.
std::uint64_t outputDigest(const fx::Net& net) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    // A network with a single output reports the same index twice; it is hashed once.
    const int outputs = net.outputIndex1() == net.outputIndex0() ? 1 : 2;
    for (int k = 0; k < outputs; ++k) {
        const auto index = k == 0 ? net.outputIndex0() : net.outputIndex1();
        const auto* bytes = reinterpret_cast<const unsigned char*>(net.output(k));
        // Raw bytes are hashed, so results that compare equal, such as 0 and -0, still give
        // different digests.
        const std::size_t count = fx::elementCount(net.shape(index)) * sizeof(float);
        for (std::size_t i = 0; i < count; ++i) {
            hash = (hash ^ bytes[i]) * 0x100000001b3u;
        }
    }
    return hash;
}

// An empty clockGhz means that the clock is measured, an empty target that the choice of kernels
// is left alone.
struct BenchOptions {
    int runs = 20;
    bool perOp = false;
    std::optional<double> clockGhz;
    std::optional<std::string> target;
};

template <class T> bool parseNumber(std::string_view text, T& value) {
    // The whole text has to be used up: "20x" stops at the x and is refused, as are numbers too
    // large for T.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The C++ library of the macOS build (libc++ 16) has no from_chars for
// floating point; the stream reads the same numbers in the classic locale.
bool parseNumber(std::string_view text, double& value) {
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    // noskipws refuses a leading blank, and the peek on the next line refuses anything left after
    // the number, which matches the strictness of the template above.
    stream >> std::noskipws >> value;
    return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

std::optional<BenchOptions> parseOptions(Args words, std::ostream& err) {
    BenchOptions options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        const bool hasValue = i + 1 < words.size();
        if (word == "--per-op") {
            options.perOp = true;
        } else if (word == "--runs") {
            // hasValue is tested first, so ++i never steps past the last word. The value is
            // consumed here and is not read as an option afterwards; a repeated option overrides
            // the earlier one.
            if (!hasValue || !parseNumber(words[++i], options.runs) || options.runs < 1) {
                err << "quillo-nn: --runs needs a positive count\n";
                return std::nullopt;
            }
        } else if (word == "--clock-ghz") {
            double ghz = 0.0;
            // Written as !(ghz > 0.0) so that NaN is refused too.
            if (!hasValue || !parseNumber(words[++i], ghz) || !(ghz > 0.0)) {
                err << "quillo-nn: --clock-ghz needs a positive number of GHz\n";
                return std::nullopt;
            }
            options.clockGhz = ghz;
        } else if (word == "--target") {
            if (!hasValue) {
                err << "quillo-nn: --target needs an instruction set name\n";
                return std::nullopt;
            }
            options.target = std::string(words[++i]);
        } else {
            err << "quillo-nn: bench takes a network name and optionally --runs N, --per-op, "
                   "--clock-ghz GHZ and --target NAME\n";
            return std::nullopt;
        }
    }
    return options;
}

// Makes the kernels run on the named instruction set; false (saying which
// ones there are) when this build or processor has none of that name.
bool chooseTarget(const std::string& wanted, std::ostream& err) {
    // Needs both: what this processor can run and what was compiled in.
    const std::int64_t usable = hwy::SupportedTargets() & fx::vectorTargetsBuilt();
    std::string names;
    // Visits the 64 bits one by one and ends when the shift pushes the last one out. The mask is
    // unsigned because that makes the overflow well defined.
    for (std::uint64_t mask = 1; mask != 0; mask <<= 1) {
        const auto bit = static_cast<std::int64_t>(mask);
        if ((usable & bit) == 0) {
            continue;
        }
        // Allows just this one target, so the name asked for next is the one the kernels would
        // really run on. On a match the restriction stays in place for the benchmark.
        hwy::SetSupportedTargetsForTest(bit);
        if (wanted == fx::vectorTargetName()) {
            return true;
        }
        names += std::string(names.empty() ? "" : ", ") + hwy::TargetName(bit);
    }
    // Zero lifts the restriction that the last attempt left behind.
    hwy::SetSupportedTargetsForTest(0);
    err << "quillo-nn: no instruction set " << wanted << " here; there are " << names << "\n";
    return false;
}

} // namespace

int benchCommand(Args args, std::ostream& out, std::ostream& err) {
    const NamedModel* model = modelArgument(args, err);
    if (model == nullptr) {
        return kExitUsage;
    }
    const std::optional<BenchOptions> options = parseOptions(args.subspan(1), err);
    if (!options) {
        return kExitUsage;
    }
    if (options->target && !chooseTarget(*options->target, err)) {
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
    const auto runs = static_cast<std::size_t>(options->runs);
    std::vector<double> times;
    times.reserve(runs);
    for (std::size_t i = 0; i < runs; ++i) {
        // parseOptions refuses counts below 1, so the median and the minimum have at least one
        // time to work on.
        times.push_back(runMilliseconds(net));
    }
    const double runMedian = median(times);
    out << model->name << ": " << runs << " runs on " << fx::vectorTargetName() << ", median "
        << runMedian << " ms, minimum " << *std::min_element(times.begin(), times.end())
        << " ms per run\n";

    // The per-op runs on a network of their own, so that the output bits
    // printed below are what those runs made.
    fx::Net timedNet;
    if (options->perOp) {
        if (!timedNet.load(*model->desc)) {
            return kExitFailure; // loaded once already
        }
        fillInput(timedNet);
        const std::size_t ops = timedNet.ops().size();
        // One row per op and one column per run, so each op gets its own median and a single
        // disturbed run hardly shifts it.
        std::vector<std::vector<double>> opTimes(ops, std::vector<double>(runs));
        std::vector<std::int64_t> nanoseconds(ops);
        timedNet.runTimed(nanoseconds); // warm-up
        for (std::size_t run = 0; run < runs; ++run) {
            timedNet.runTimed(nanoseconds);
            for (std::size_t i = 0; i < ops; ++i) {
                // Nanoseconds to microseconds, the unit of the table; the run median is passed on
                // times 1000 for the same reason.
                opTimes[i][run] = static_cast<double>(nanoseconds[i]) * 1e-3;
            }
        }
        std::vector<double> opMicros(ops);
        for (std::size_t i = 0; i < ops; ++i) {
            opMicros[i] = median(opTimes[i]);
        }
        ComputePeak peak;
        peak.target = fx::vectorTargetName();
        peak.lanes = fx::vectorFloatLanes();
        if (options->clockGhz) {
            peak.hz = *options->clockGhz * 1e9;
            peak.clockSource = "given by --clock-ghz";
        } else {
            peak.hz = measuredCoreHz();
            peak.clockSource = "measured: dependent integer adds, one a cycle";
        }
        printOpTable(*model->desc, timedNet, opMicros, runMedian * 1000.0, peak, out);
    }
    char digest[32];
    // Sixteen digits with leading zeros, so digests line up and compare as text.
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(outputDigest(options->perOp ? timedNet : net)));
    out << "output bits: FNV-1a " << digest << "\n";
    if (options->target) {
        hwy::SetSupportedTargetsForTest(0);
    }
    return kExitOk;
}

} // namespace quillo_nn
