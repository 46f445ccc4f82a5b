// Supports: tests/fuzz/query_fuzzer.cpp, tests/fuzz/host_fuzzer.cpp.
// Turns fuzz input bytes into a sequence of host calls through plugMain:
// any code, handles that are live, released, null or made up, odd indices,
// float bit patterns, and structures that are present or null with fuzzed
// fields. Pointer arguments are always null or valid memory: a host that
// passes garbage pointers cannot be survived by any plugin.
#pragma once

#include "ffgl/abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// GL objects the host side owns, for frames; empty when running without GL.
struct HostResources {
    std::vector<ffgl::FFGLTextureStruct> inputs; // valid textures of several shapes
    std::vector<std::uint32_t> framebuffers;     // valid host framebuffers
    // When set: called before every call with fuzzed bits, to leave GL
    // state behind as a host's own drawing would; called after every call
    // with the code made, to check what the plugin left.
    void (*leaveState)(std::uint32_t choice) = nullptr;
    void (*checkState)(ffgl::FFUInt32 code) = nullptr;
    // Frames draw only into `framebuffers`: a made-up name, or the default
    // framebuffer that a surfaceless context lacks, is a GL error of the
    // host's own making, which checkState would otherwise report.
    bool realFramebuffersOnly = false;
};

// Runs one sequence against plugMain; every instance it created is released
// at the end, so sequences leave nothing behind. Answers the calls made.
std::size_t runSequence(const std::uint8_t* data, std::size_t size, const HostResources& host);

} // namespace fuzz
