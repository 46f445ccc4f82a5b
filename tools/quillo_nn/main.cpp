// quillo-nn: inspects, runs and times the embedded networks.
#include "tools/quillo_nn/commands.h"

#include <iostream>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: quillo-nn info square|landscape|face\n"
    "       quillo-nn run square|landscape|face IN.f32 OUT0.f32 [OUT1.f32] "
    "[--tensor INDEX FILE]...\n"
    "       quillo-nn bench square|landscape|face [--runs N] [--per-op] [--clock-ghz GHZ] "
    "[--target NAME]\n"
    "Files are raw little-endian float32, NHWC.\n";

} // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lasts as long as the process, so the text itself is not
    // copied.
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    // The emptiness test comes first so that words[0] is read only when a word exists. Asking for
    // help prints to stdout and exits 0; giving no word prints the same text to stderr and exits
    // 2.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        (words.empty() ? std::cerr : std::cout) << kUsage;
        return words.empty() ? quillo_nn::kExitUsage : quillo_nn::kExitOk;
    }
    // At least one word is present here, so subspan(1) is in range, and it is empty for a bare
    // command name.
    const quillo_nn::Args rest = quillo_nn::Args(words).subspan(1);
    if (words[0] == "info") {
        return quillo_nn::infoCommand(rest, std::cout, std::cerr);
    }
    if (words[0] == "run") {
        return quillo_nn::runCommand(rest, std::cout, std::cerr);
    }
    if (words[0] == "bench") {
        return quillo_nn::benchCommand(rest, std::cout, std::cerr);
    }
    std::cerr << "quillo-nn: unknown command '" << words[0] << "'\n" << kUsage;
    return quillo_nn::kExitUsage;
}
