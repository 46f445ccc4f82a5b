// Each embedded network through our runtime and through XNNPACK, in one
// process on one thread, with the same weights and input. Checks first that
// both engines give the same outputs within float32 engine tolerance, then
// times both and prints ours / XNNPACK per network (medians of repetitions,
// interleaved at random so that machine noise falls on both alike).
//
// Both engines get the same instruction set. Run plainly, the program times
// them on the widest one the processor has and again, in a child process,
// limited to AVX2 (when that is a different one), and prints both tables.
// QUILLO_VECTOR_TARGET=AVX2 (any name vectorTargetName() gives) times only
// that instruction set: our kernels are pinned to it, and XNNPACK, which
// chooses its kernels once per process from cpuinfo's answers, is shown a
// processor without AVX-512 when the target has none.

#include "xnnpack_graph.h"

#include "fx/nn/fast_kernels.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"

#include <benchmark/benchmark.h>
#include <cpuinfo.h>
#include <hwy/targets.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Network {
    const char* name;
    const fx::ModelDesc* desc;
};

const Network kNetworks[] = {
    {"square", &fx::kSegSquareModel},
    {"landscape", &fx::kSegLandscapeModel},
    {"face", &fx::kFaceModel},
};

// Different summation orders and XNNPACK's fused multiply-adds and
// polynomial sigmoid move results by a few float32 roundings per layer;
// anything beyond this is a wrong graph, not rounding.
constexpr double kAbsoluteTolerance = 1e-4;
constexpr double kRelativeTolerance = 1e-3;

// A smooth picture in the networks' input range, the same for both engines.
void fillInput(float* x, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = 0.25f + 0.5f * static_cast<float>((i * 7919u) % 1000u) / 1000.0f;
    }
}

struct Engines {
    fx::Net ours;
    bench::XnnpackGraph xnnpack;
};

std::map<std::string, std::unique_ptr<Engines>>& engines() {
    static std::map<std::string, std::unique_ptr<Engines>> all;
    return all;
}

// Builds both engines and compares their outputs; false on any failure.
bool prepare(const Network& network) {
    auto e = std::make_unique<Engines>();
    if (!e->ours.load(*network.desc)) {
        std::printf("%s: our runtime refuses the descriptor\n", network.name);
        return false;
    }
    if (!e->xnnpack.build(*network.desc)) {
        std::printf("%s: %s\n", network.name, e->xnnpack.error().c_str());
        return false;
    }
    const std::size_t inputCount = fx::elementCount(e->ours.shape(e->ours.inputIndex()));
    fillInput(e->ours.input(), inputCount);
    fillInput(e->xnnpack.input(), inputCount);
    e->ours.run();
    if (!e->xnnpack.run()) {
        std::printf("%s: XNNPACK run failed\n", network.name);
        return false;
    }
    bool agree = true;
    const int outputs = network.desc->numOutputs;
    for (int k = 0; k < outputs; ++k) {
        const std::int32_t index = k == 0 ? e->ours.outputIndex0() : e->ours.outputIndex1();
        const std::size_t count = fx::elementCount(e->ours.shape(index));
        double worstAbsolute = 0.0;
        double worstExcess = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double a = e->ours.output(k)[i];
            const double b = e->xnnpack.output(k)[i];
            const double diff = std::fabs(a - b);
            worstAbsolute = std::max(worstAbsolute, diff);
            const double allowed = kAbsoluteTolerance + kRelativeTolerance * std::fabs(b);
            worstExcess = std::max(worstExcess, diff / allowed);
        }
        const bool ok = worstExcess <= 1.0;
        agree = agree && ok;
        std::printf(
            "%s output %d: %zu values, largest difference %.3g, %.2f of the tolerance: %s\n",
            network.name, k, count, worstAbsolute, worstExcess, ok ? "agree" : "DIFFER");
    }
    engines()[network.name] = std::move(e);
    return agree;
}

void runOurs(benchmark::State& state, std::string name) {
    fx::Net& net = engines()[name]->ours;
    for (auto _ : state) {
        net.run();
        benchmark::DoNotOptimize(net.output(0));
        benchmark::ClobberMemory();
    }
}

void runXnnpack(benchmark::State& state, std::string name) {
    bench::XnnpackGraph& graph = engines()[name]->xnnpack;
    for (auto _ : state) {
        if (!graph.run()) {
            state.SkipWithError("XNNPACK run failed");
            return;
        }
        benchmark::DoNotOptimize(graph.output(0));
        benchmark::ClobberMemory();
    }
}

// The console report, then ours / XNNPACK from the median times.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nmedian ms per run, one thread, both engines on %s\n",
                    fx::vectorTargetName());
        std::printf("%-10s %10s %10s %8s\n", "network", "ours", "XNNPACK", "ratio");
        for (const Network& n : kNetworks) {
            const auto ours = medians_.find(std::string(n.name) + "/ours");
            const auto xnn = medians_.find(std::string(n.name) + "/xnnpack");
            if (ours == medians_.end() || xnn == medians_.end()) {
                continue;
            }
            std::printf("%-10s %10.3f %10.3f %8.2f\n", n.name, ours->second, xnn->second,
                        ours->second / xnn->second);
        }
    }

private:
    std::map<std::string, double> medians_;
};

// Hides AVX-512 from cpuinfo, which XNNPACK asks when it initialises (the
// shared libcpuinfo's cpuinfo_isa, read through cpuinfo's inline queries).
void hideAvx512FromXnnpack() {
    if (!cpuinfo_initialize()) {
        std::printf("cpuinfo_initialize failed; XNNPACK keeps its own choice\n");
        return;
    }
#if CPUINFO_ARCH_X86 || CPUINFO_ARCH_X86_64
    auto& isa = cpuinfo_isa;
    for (bool* flag :
         {&isa.avx512f, &isa.avx512pf, &isa.avx512er, &isa.avx512cd, &isa.avx512dq, &isa.avx512bw,
          &isa.avx512vl, &isa.avx512ifma, &isa.avx512vbmi, &isa.avx512vbmi2, &isa.avx512bitalg,
          &isa.avx512vpopcntdq, &isa.avx512vnni, &isa.avx512bf16, &isa.avx512vp2intersect,
          &isa.avx512_4vnniw, &isa.avx512_4fmaps}) {
        *flag = false;
    }
#endif
}

// QUILLO_VECTOR_TARGET=AVX2 (any name vectorTargetName() gives) times both
// engines on that instruction set instead of the widest one. True when a
// target was asked for.
bool chooseVectorTarget() {
    const char* wanted = std::getenv("QUILLO_VECTOR_TARGET");
    if (wanted == nullptr) {
        return false;
    }
    const std::int64_t supported = hwy::SupportedTargets();
    for (std::uint64_t mask = 1; mask != 0; mask <<= 1) {
        const auto bit = static_cast<std::int64_t>(mask);
        if ((supported & bit) == 0) {
            continue;
        }
        hwy::SetSupportedTargetsForTest(bit);
        if (std::string(fx::vectorTargetName()) == wanted) {
            if (std::strstr(wanted, "AVX3") == nullptr) {
                hideAvx512FromXnnpack();
            }
            return true;
        }
    }
    hwy::SetSupportedTargetsForTest(0);
    std::printf("QUILLO_VECTOR_TARGET=%s is not available here; using %s\n", wanted,
                fx::vectorTargetName());
    return true;
}

// Runs this program once per instruction set, each in its own process (so
// that XNNPACK initialises afresh), passing its output through, and prints
// the ratio tables of all of them together at the end.
int runEachInstructionSet(int argc, char** argv) {
    std::vector<std::string> targets = {fx::vectorTargetName()};
    if (targets[0] != "AVX2" && (hwy::SupportedTargets() & HWY_AVX2) != 0) {
        targets.push_back("AVX2");
    }
    std::string summary;
    int status = 0;
    for (const std::string& target : targets) {
        std::string command = "QUILLO_VECTOR_TARGET=" + target + " '" + argv[0] + "'";
        for (int i = 1; i < argc; ++i) {
            command += std::string(" '") + argv[i] + "'";
        }
        std::printf("== both engines on %s\n", target.c_str());
        std::fflush(stdout);
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) {
            std::printf("cannot start %s\n", command.c_str());
            return 1;
        }
        std::array<char, 4096> line{};
        bool inTable = false;
        while (std::fgets(line.data(), static_cast<int>(line.size()), child) != nullptr) {
            std::fputs(line.data(), stdout);
            inTable = inTable || std::strncmp(line.data(), "median ms per run", 17) == 0;
            if (inTable) {
                summary += line.data();
            }
        }
        status = pclose(child) != 0 ? 1 : status;
        summary += "\n";
    }
    std::printf("\n== summary\n%s", summary.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (!chooseVectorTarget()) {
        return runEachInstructionSet(argc, argv);
    }
    // Defaults for a noisy shared machine; any --benchmark_* flag overrides.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=30";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.1";
    args.insert(args.begin() + 1,
                {repetitions.data(), interleave.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    bool agree = true;
    for (const Network& n : kNetworks) {
        agree = prepare(n) && agree;
    }
    if (!agree) {
        std::printf("the engines disagree; not timing them\n");
        return 1;
    }
    for (const Network& n : kNetworks) {
        const std::string name = n.name;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), runOurs, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((name + "/xnnpack").c_str(), runXnnpack, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
