// Covers: ffgl/instances.cpp, plugin/fx_plugin.cpp, fx/log.cpp, fx/subject/subject_worker.cpp,
//   fx/subject/module_pin.cpp, through plugMain.
// Long runs and churn as a live show produces them: many instances made and
// dropped with the analysis running, one instance for many frames, the log
// callback changing underneath, and the library unloaded and loaded again.
#include "fx/subject/person_mode.h"
#include "host/gl_helpers.h"
#include "plugin_fixture.h"
#include "process_probe.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using plugintest::heapInUse;
using plugintest::libraryIsLoaded;
using plugintest::residentBytes;
using plugintest::threadCount;
using plugintest::u32;

constexpr ffgl::FFUInt32 kPerson = 11;
constexpr float kAIPerson = fx::hostValueOf(fx::PersonMode::AIPerson);

int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// GL objects alive in the context, found by asking about every name up to a bound.
int liveGlObjects() {
    int count = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        count += glIsTexture(name) + glIsBuffer(name) + glIsFramebuffer(name) + glIsProgram(name) +
                 glIsShader(name) + glIsVertexArray(name);
    }
    return count;
}

void noteLine(const char*) {}

// Once an analysis thread has run, the library pins itself for the process.
bool analysisHasRun = false;

class Endurance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugintest::glContext(); }
    void SetUp() override {
        module = plugintest::loadModule(QUILLO_MODULE_PATH);
        ASSERT_TRUE(module);
        pixels.assign(64 * 36 * 4, 0);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 13);
        }
        input = std::make_unique<host::HostTexture>(pixels,
                                                    host::TextureLayout{.width = 64, .height = 36});
        target = std::make_unique<host::HostFramebuffer>(
            host::FramebufferDesc{.width = 64, .height = 36});
    }
    void TearDown() override {
        input.reset();
        target.reset();
        host::LogCapture::take();
    }

    // One instance's life: made, 30 frames with the analysis running, released.
    void cycle() {
        analysisHasRun = true;
        const ffgl::FFInstanceID instance = plugintest::instantiate(*module, 64, 36);
        ASSERT_NE(instance, nullptr);
        ffgl::SetParameterStruct person{kPerson, ffgl::mixedUInt(ffgl::floatBits(kAIPerson))};
        ASSERT_EQ(u32(module->callPointer(ffgl::kSetParameter, &person, instance)), ffgl::kSuccess);
        ffgl::FFGLTextureStruct record = input->record();
        ffgl::FFGLTextureStruct* inputs[] = {&record};
        const ffgl::ProcessOpenGLStruct frame{1, inputs, target->name()};
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)),
                      ffgl::kSuccess);
            if (i == 1) {
                // Let the first read-back reach the worker, so every life analyses.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ASSERT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
    }

    std::unique_ptr<host::PluginModule> module;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<host::HostTexture> input;
    std::unique_ptr<host::HostFramebuffer> target;
};

TEST_F(Endurance, ManyLivesLeaveNoMemoryThreadOrGlObjectBehind) {
    const int cycles = fromEnvironment("QUILLO_LIFECYCLE_CYCLES", 1000);
    // Warm the driver and the allocator: llvmpipe compiles and keeps a shader
    // variant the first time each combination of state is drawn, and which
    // combinations come up depends on when analysis results arrive.
    for (int i = 0; i < 10; ++i) {
        cycle();
    }
    const int objects = liveGlObjects();
    const int threads = threadCount();
    // A leak grows the heap in every stretch of lives; the driver's caches
    // grow it once, whenever a late result first meets a new combination of
    // state (more often on a loaded machine). So the least growth of four
    // quarters is the leak's share of a quarter.
    constexpr int kQuarters = 4;
    long leastGrowth = 0;
    for (int quarter = 0; quarter < kQuarters; ++quarter) {
        const long heap = heapInUse();
        for (int i = 0; i < std::max(1, cycles / kQuarters); ++i) {
            cycle();
            if (HasFatalFailure()) {
                return;
            }
        }
        const long growth = heapInUse() - heap;
        leastGrowth = quarter == 0 ? growth : std::min(leastGrowth, growth);
    }
    EXPECT_EQ(liveGlObjects(), objects);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_LT(leastGrowth, (1 << 20) / kQuarters)
        << "the heap grew in every quarter of " << cycles << " lives, by " << leastGrowth
        << " bytes or more";
    EXPECT_TRUE(host::LogCapture::take().empty());
}

TEST_F(Endurance, OneInstanceForManyFramesKeepsItsMemoryFlat) {
    const int frames = fromEnvironment("QUILLO_SOAK_FRAMES", 3000);
    const ffgl::FFInstanceID instance = plugintest::instantiate(*module, 64, 36);
    ASSERT_NE(instance, nullptr);
    ffgl::SetParameterStruct person{kPerson, ffgl::mixedUInt(ffgl::floatBits(kAIPerson))};
    module->callPointer(ffgl::kSetParameter, &person, instance);
    ffgl::FFGLTextureStruct record = input->record();
    ffgl::FFGLTextureStruct* inputs[] = {&record};
    const ffgl::ProcessOpenGLStruct frame{1, inputs, target->name()};
    // The resident size at the start of each quarter of the frames after the
    // first tenth. A leak grows it in every quarter; the worker's first
    // result (its network's buffers) and the driver's first draws with it
    // grow it once, and on a loaded machine that can come late. So the least
    // growth of the quarters is the leak's share of a quarter.
    constexpr int kQuarters = 4;
    const int warmFrames = std::min(frames / 10, 500);
    const int quarterFrames = std::max(1, (frames - warmFrames) / kQuarters);
    std::vector<long> marks; // at the start of each quarter, then at the end
    for (int i = 0; i < frames; ++i) {
        // The host changes or drops its log callback at any moment.
        if (i % 7 == 0) {
            module->setLogCallback(i % 14 == 0 ? nullptr : &noteLine);
        }
        const ffgl::SetBeatinfoStruct beat{120.0f, static_cast<float>(i % 60) / 60.0f};
        module->callPointer(ffgl::kSetBeatInfo, &beat, instance);
        ASSERT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);
        if (i % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let analyses land
        }
        if (i >= warmFrames && (i - warmFrames) % quarterFrames == 0 && marks.size() < kQuarters) {
            marks.push_back(residentBytes());
        }
    }
    marks.push_back(residentBytes());
    long leastGrowth = marks[1] - marks[0];
    for (std::size_t q = 1; q + 1 < marks.size(); ++q) {
        leastGrowth = std::min(leastGrowth, marks[q + 1] - marks[q]);
    }
#if !defined(QUILLO_SANITIZED_BUILD)
    // (A sanitizer's quarantine of freed memory grows the resident size by design.)
    EXPECT_LT(leastGrowth, (8L << 20) / kQuarters)
        << "the resident size grew in every quarter of " << frames << " frames, by " << leastGrowth
        << " bytes or more";
#else
    (void)leastGrowth;
#endif
    module->setLogCallback(host::LogCapture::callback());
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
}

TEST_F(Endurance, TheLibraryCanBeUnloadedAndLoadedAgainWhileTheHostRuns) {
    // Before any analysis thread, nothing holds the library: it really goes.
    EXPECT_EQ(u32(module->callValue(ffgl::kInitialiseV2, 0)), ffgl::kSuccess);
    module->callValue(ffgl::kDeinitialise, 0);
    module.reset();
    if (!analysisHasRun) {
        EXPECT_FALSE(libraryIsLoaded(QUILLO_MODULE_PATH)) << "unloaded";
    }

    for (int round = 0; round < 3; ++round) {
        module = plugintest::loadModule(QUILLO_MODULE_PATH);
        ASSERT_TRUE(module);
        EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameters, 0)), 13u);
        cycle(); // starts a worker, which pins the library from then on
        EXPECT_TRUE(host::LogCapture::take().empty());
        module.reset();
    }
    EXPECT_TRUE(libraryIsLoaded(QUILLO_MODULE_PATH))
        << "an analysis thread has run: the library stays";
    module = plugintest::loadModule(QUILLO_MODULE_PATH);
    cycle();
}

} // namespace
