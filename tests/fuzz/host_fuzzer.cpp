// Host calls against a real headless GL context: frames, instantiation and
// release included.
#include "call_sequence.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

fuzz::HostResources* resources = nullptr;
std::size_t totalCalls = 0;

void reportCalls() {
    std::fprintf(stderr, "plugMain calls made: %zu\n", totalCalls);
}

std::vector<std::uint8_t> pixels(int w, int h, std::uint8_t alpha) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = (i % 4 == 3) ? alpha : static_cast<std::uint8_t>(i * 37);
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    // Kept for the whole process; sanitizer builds keep the EGL display too.
    static std::unique_ptr<host::GlContext> context = host::GlContext::create(error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        std::abort();
    }
    static host::HostTexture opaque(pixels(16, 9, 255), 16, 9);
    static host::HostTexture padded(pixels(7, 5, 128), 7, 5, 8, 8);
    static host::HostTexture tiny(pixels(1, 1, 0), 1, 1);
    static host::HostFramebuffer target(24, 16);
    static fuzz::HostResources made{{opaque.record(), padded.record(), tiny.record()},
                                    {target.name()}};
    resources = &made;
    std::atexit(reportCalls);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    totalCalls += fuzz::runSequence(data, size, *resources);
    return 0;
}
