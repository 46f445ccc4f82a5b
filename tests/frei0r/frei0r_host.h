// Supports: tests/frei0r/module_test.cpp, drawing_test.cpp and look_module_test.cpp.
// A small frei0r host for the tests: loads a module as ffmpeg or MLT do
// (dlopen, the nine functions by name, f0r_init first) and makes frames.
#pragma once

#include "frei0r/frei0r_abi.h"
#include "host/dynamic_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace frei0rtest {

struct Frei0rFunctions {
    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*getPluginInfo)(f0r::PluginInfo*) = nullptr;
    void (*getParamInfo)(f0r::ParamInfo*, int) = nullptr;
    f0r::InstanceHandle (*construct)(unsigned int, unsigned int) = nullptr;
    void (*destruct)(f0r::InstanceHandle) = nullptr;
    void (*setParamValue)(f0r::InstanceHandle, f0r::ParamHandle, int) = nullptr;
    void (*getParamValue)(f0r::InstanceHandle, f0r::ParamHandle, int) = nullptr;
    void (*update)(f0r::InstanceHandle, double, const std::uint32_t*, std::uint32_t*) = nullptr;
};

// The module loaded and initialised for the object's life; error() says why
// not when it could not be.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();

    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return loaded_; }
    const std::string& error() const { return error_; }
    const Frei0rFunctions& f0r() const { return functions_; }

private:
    std::unique_ptr<host::DynamicLibrary> library_;
    Frei0rFunctions functions_;
    bool loaded_ = false;
    std::string error_;
};

// A test with a module loaded (and f0r_init called) for its duration.
class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(const char* path) : module(path), f0r(module.f0r()) {}
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

    LoadedModule module;
    const Frei0rFunctions& f0r;
};

// One instance, destructed with the object.
class Frei0rInstance {
public:
    Frei0rInstance(const Frei0rFunctions& functions, unsigned int width, unsigned int height)
        : functions_(functions), handle_(functions.construct(width, height)) {}
    ~Frei0rInstance() {
        if (handle_ != nullptr) {
            functions_.destruct(handle_);
        }
    }
    Frei0rInstance(const Frei0rInstance&) = delete;
    Frei0rInstance& operator=(const Frei0rInstance&) = delete;

    f0r::InstanceHandle handle() const { return handle_; }
    // The output of one update of in.
    std::vector<std::uint32_t> update(double time, const std::vector<std::uint32_t>& in) const;

private:
    const Frei0rFunctions& functions_;
    f0r::InstanceHandle handle_;
};

// width * height RGBA pixels, every byte from a seeded generator.
std::vector<std::uint32_t> patternFrame(unsigned int width, unsigned int height,
                                        std::uint32_t seed);

// What the marker module makes of in at this time: the last quarter of the
// rows (the picture's bottom) red with fract(time) in green, the rest as in.
std::vector<std::uint32_t> markedFrame(const std::vector<std::uint32_t>& in, unsigned int width,
                                       unsigned int height, double time);

// What a module should make of a frame: (in, width, height, time) to out.
using ExpectedFrame = std::function<std::vector<std::uint32_t>(const std::vector<std::uint32_t>&,
                                                               unsigned int, unsigned int, double)>;

// One instance per thread, each of its own size, all updating at once; for
// each thread, how many of its frames came back other than expected.
std::vector<int> wrongFramesOnThreads(const Frei0rFunctions& functions, int threads, int frames,
                                      const ExpectedFrame& expected);

// The largest edge of a frame this machine's OpenGL uploads, draws and reads
// back (its texture, render buffer and viewport limits), from a context of
// the test's own; 0 without one.
int largestGlFrameEdge();

// The module's lines ("quillo_mosaic: ...") among captured stderr text.
std::vector<std::string> moduleLines(const std::string& captured);

} // namespace frei0rtest
