// Covers: ffgl/plug_main.cpp, ffgl/instances.cpp, ffgl/plugin_manager.cpp, plugin/descriptor.cpp
//   (libFuzzer, tools/fuzz.sh).
// Host calls without any GL context: registration, parameter questions and
// every instance code with handles that cannot be live. Fast.
#include "call_sequence.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::size_t totalCalls = 0;

void reportCalls() {
    std::fprintf(stderr, "plugMain calls made: %zu\n", totalCalls);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(reportCalls);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::HostResources none{};
    totalCalls += fuzz::runSequence(data, size, none);
    return 0;
}
