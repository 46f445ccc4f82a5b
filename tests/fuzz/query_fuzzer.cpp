// Host calls without any GL context: registration, parameter questions and
// every instance code with handles that cannot be live. Fast.
#include "call_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::HostResources none{};
    fuzz::runSequence(data, size, none);
    return 0;
}
