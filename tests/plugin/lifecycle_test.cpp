// Covers: ffgl/instances.cpp, plugin/fx_plugin.cpp,
//   plugin/registration.cpp, fx/effect/param_display.cpp, through plugMain.
// Instances as hosts create, use and destroy them, in the orders hosts
// really use, including descriptors other than the tile wall's.
#include "host/gl_helpers.h"
#include "plugin_fixture.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using plugintest::text;
using plugintest::u32;

// Log capture is shared by all the tests here, and several of them assert that it is empty or
// count its lines. TearDown drains it so that one test's lines can't fail the next.
class Lifecycle : public ::testing::Test {
protected:
    // Runs once, before the first test: instantiating compiles shaders and drawing needs textures,
    // so GL must be ready by then.
    static void SetUpTestSuite() { plugintest::glContext(); }
    void TearDown() override { host::LogCapture::take(); }
};

// A float answer travels as its raw bits in the unsigned member of the result, so it is
// reinterpreted, not converted. Converting 0.45f's bits as a number would give a huge value.
float parameterOf(const host::PluginModule& module, ffgl::FFInstanceID instance,
                  ffgl::FFUInt32 index) {
    return ffgl::bitsFloat(u32(module.callValue(ffgl::kGetParameter, index, instance)));
}

// The value goes out the same way, as float bits inside an unsigned. The struct lives on this
// stack frame, so the pointer is good only during the call. The result is the call's status, not
// the stored value; read that back with parameterOf.
ffgl::FFUInt32 setParameterOf(const host::PluginModule& module, ffgl::FFInstanceID instance,
                              ffgl::FFUInt32 index, float value) {
    ffgl::SetParameterStruct set{index, ffgl::mixedUInt(ffgl::floatBits(value))};
    return u32(module.callPointer(ffgl::kSetParameter, &set, instance));
}

TEST_F(Lifecycle, HostsThatSkipOrRepeatInitialisation) {
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    // Instantiate before anything else, as some hosts do.
    const ffgl::FFInstanceID first = plugintest::instantiate(*module, 16, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(parameterOf(*module, first, 0), 0.45f) << "defaults reach the instance";

    EXPECT_EQ(u32(module->callValue(ffgl::kInitialiseV2, 0)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callValue(ffgl::kInitialiseV2, 0, first)), ffgl::kSuccess);
    // Deinitialise while an instance lives: questions are still answered.
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinitialise, 0)), ffgl::kSuccess);
    // Thirteen parameters means indices 0 to 12; "Mix" is at 10, which the other tile wall tests
    // rely on.
    EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameters, 0)), 13u);
    EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterName, 10)), "Mix");
    // Two initialises have now been met by three deinitialises, so the surplus one has to succeed
    // as well.
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinitialise, 0)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinitialise, 0)), ffgl::kSuccess);

    // Created after the last deinitialise with no new initialise, then released in that same state
    // together with the instance from before it.
    const ffgl::FFInstanceID second = plugintest::instantiate(*module, 16, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, first)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, second)), ffgl::kSuccess);
    // Nothing is instantiated between the two releases, so this handle can't have been given to a
    // new instance.
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, second)), ffgl::kFail)
        << "a released handle is gone";
    EXPECT_TRUE(host::LogCapture::take().empty());
}

TEST_F(Lifecycle, InstancesKeepTheirOwnStateAndDrawIndependently) {
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    module->callValue(ffgl::kInitialiseV2, 0);
    std::vector<ffgl::FFInstanceID> instances;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(plugintest::instantiate(*module, 24, 12));
        ASSERT_NE(instances.back(), nullptr);
    }
    // Only the middle instance is changed, so state shared by mistake would show in a neighbour,
    // whichever side it leaked to.
    ASSERT_EQ(setParameterOf(*module, instances[1], 10, 0.0f), ffgl::kSuccess); // Mix 0: bypass
    EXPECT_FLOAT_EQ(parameterOf(*module, instances[0], 10), 1.0f);
    EXPECT_FLOAT_EQ(parameterOf(*module, instances[1], 10), 0.0f);

    // Every byte is 200, alpha included. An exact copy is therefore easy to tell from a drawn
    // frame by comparing the whole buffers.
    const std::vector<std::uint8_t> pixels(24 * 12 * 4, 200);
    host::HostTexture input(pixels, {.width = 24, .height = 12});
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* inputs[] = {&record};
    for (ffgl::FFInstanceID instance : instances) {
        // Each instance gets a fresh target, so pixels left by the previous one can't pass for its
        // output.
        host::HostFramebuffer target({.width = 24, .height = 12});
        const ffgl::ProcessOpenGLStruct frame{1, inputs, target.name()};
        EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);
        const bool bypass = instance == instances[1];
        // Checks both directions: equality must hold for instances[1] and must not hold for the
        // other two.
        EXPECT_EQ(target.read() == pixels, bypass) << "only the bypassed instance copies its input";
    }
    for (ffgl::FFInstanceID instance : instances) {
        EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
    }
    module->callValue(ffgl::kDeinitialise, 0);
}

TEST_F(Lifecycle, ALookThatCannotCompileFailsItsInstantiationCleanly) {
    auto module = plugintest::loadModule(QUILLO_BROKEN_MODULE_PATH);
    // Drops whatever loading has logged. The first round's count below then also proves that
    // initialising and asking for the parameter count log nothing.
    host::LogCapture::take();
    EXPECT_EQ(u32(module->callValue(ffgl::kInitialiseV2, 0)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameters, 0)), 4u);

    // The second attempt must give the same answer and the same two lines, so a failed
    // instantiation may not leave anything behind that changes the next.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ffgl::FFGLViewportStruct viewport{0, 0, 16, 16};
        // Calls the module directly because the raw answer matters here. Failure is 0xFFFFFFFF
        // compared at full pointer width, so on a 64-bit build the upper half must be zero; a
        // pointer with all bits set would not match.
        const ffgl::FFMixed answer = module->callPointer(ffgl::kInstantiateGL, &viewport);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(answer.PointerValue),
                  std::uintptr_t{0xFFFFFFFFu});

        const std::vector<std::string> lines = host::LogCapture::take();
        // An assertion, not an expectation, because the lines below index into the vector.
        ASSERT_EQ(lines.size(), 2u);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(lines[0].rfind("shader 'Broken Look' (fs) failed: ", 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), std::strlen("shader 'Broken Look' (fs) failed: "))
            << "the driver's info log is part of the line";
        EXPECT_EQ(lines[1], "Broken Look: GL init failed");
    }
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinitialise, 0)), ffgl::kSuccess);
}

TEST_F(Lifecycle, ADescriptorWithoutAnalysisAndUnusualRows) {
    auto module = plugintest::loadModule(QUILLO_PLAIN_MODULE_PATH);
    module->callValue(ffgl::kInitialiseV2, 0);

    const auto* info = static_cast<const ffgl::PluginInfoStruct*>(
        module->callValue(ffgl::kGetInfo, 0).PointerValue);
    // The length is given explicitly because the name fills all 16 bytes; reading it as a C string
    // would run past the field.
    EXPECT_EQ(std::string(info->PluginName, 16), "Plain Look Sixte")
        << "16 characters, no terminator";

    // Eight rows of its own plus "Mix"; no "Person", no "Edge Soft".
    ASSERT_EQ(u32(module->callValue(ffgl::kGetNumParameters, 0)), 9u);
    EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterName, 8)), "Mix");
    EXPECT_EQ(text(module->callValue(ffgl::kGetParameterName, 9)), nullptr);

    // Every element is listed, an empty name too.
    EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameterElements, 1)), 3u);
    // Parameter 1, element 2: the last of its three choices, whose name is empty but must not be
    // null.
    const ffgl::ParameterElementQuery lastChoice{1, 2};
    EXPECT_STREQ(text(module->callPointer(ffgl::kGetParameterElementName, &lastChoice)), "");
    EXPECT_EQ(u32(module->callValue(ffgl::kGetNumParameterElements, 2)), 1u);
    EXPECT_EQ(u32(module->callValue(ffgl::kGetParameterType, 3)), ffgl::kParamEvent);

    // An empty group is no group; the declared default is the row's, unclamped.
    char group[8] = "xxxxxxx";
    // The buffer starts full of x, so an empty result proves that the call wrote a terminator and
    // didn't just report success.
    ffgl::GetStringStruct query{0, {group, sizeof group}};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParamGroup, &query)), ffgl::kSuccess);
    EXPECT_STREQ(group, "");
    EXPECT_EQ(ffgl::bitsFloat(u32(module->callValue(ffgl::kGetParameterDefault, 7))), 2.5f);

    const ffgl::FFInstanceID instance = plugintest::instantiate(*module, 8, 8);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(parameterOf(*module, instance, 7), 1.0f)
        << "the host's default is clamped on the way in";
    EXPECT_EQ(parameterOf(*module, instance, 1), 1.0f);
    // Three choices allow 0 to 2, so 7 is stored as 2 and the call still reports success.
    EXPECT_EQ(setParameterOf(*module, instance, 1, 7.0f), ffgl::kSuccess);
    EXPECT_EQ(parameterOf(*module, instance, 1), 2.0f);
    EXPECT_EQ(setParameterOf(*module, instance, 2, 0.7f), ffgl::kSuccess);
    EXPECT_EQ(parameterOf(*module, instance, 2), 0.0f) << "a one-element option only holds 0";

    // These texts depend on the values held at this point: row 1 reads 2.00 only because of the
    // clamped set above. Row 6 works out as 10 + (1 - 10) x 0.5 = 5.5.
    const struct {
        ffgl::FFUInt32 index;
        const char* display;
    } displays[] = {
        {0, "0.000 units"}, // -1 + 2 x 0.5
        {1, "2.00"},        // options show their index
        {3, "0.00"},        // events likewise
        {4, "0.25"},        // no display range
        {5, "0.50"},        // an empty format shows the value itself
        {6, "5.50"},        // a range may fall: 10 to 1
    };
    for (const auto& d : displays) {
        EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterDisplay, d.index, instance)),
                     d.display)
            << "index " << d.index;
    }

    // The generic one-pass look draws its own body over the viewport.
    const std::vector<std::uint8_t> red = [] {
        // The vector starts zeroed, so setting red and alpha alone gives opaque red.
        std::vector<std::uint8_t> p(8 * 8 * 4);
        for (std::size_t i = 0; i < p.size(); i += 4) {
            p[i] = 255;
            p[i + 3] = 255;
        }
        return p;
    }();
    host::HostTexture input(red, {.width = 8, .height = 8});
    host::HostFramebuffer target({.width = 8, .height = 8});
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* inputs[] = {&record};
    const ffgl::ProcessOpenGLStruct frame{1, inputs, target.name()};
    ASSERT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);
    const std::vector<std::uint8_t> out = target.read();
    // Red went in and the first pixel comes out with no red and full blue, so the look's own body
    // ran and the input wasn't copied.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255);

    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
    module->callValue(ffgl::kDeinitialise, 0);
}

TEST_F(Lifecycle, DisplayTextsOfTheTileWall) {
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    const ffgl::FFInstanceID instance = plugintest::instantiate(*module, 8, 8);
    ASSERT_NE(instance, nullptr);
    // Index 0 spans 40 to 240 px, so 0.45 gives 40 + 200 x 0.45 = 130. Out-of-range values are
    // clamped before display: 1.5 at index 10 is stored as 1 and shows 100 %. Index 7 stops at 4
    // but keeps fractions, so 2.4 stays 2.4.
    const struct {
        ffgl::FFUInt32 index;
        float value;
        const char* display;
        float stored;
    } cases[] = {
        {0, 0.45f, "130 px", 0.45f}, {0, 0.0f, "40 px", 0.0f},   {0, 1.0f, "240 px", 1.0f},
        {1, 0.85f, "85 %", 0.85f},   {3, 0.4f, "3.2 /s", 0.4f},  {5, 0.45f, "45", 0.45f},
        {8, 0.5f, "4.0 px", 0.5f},   {10, 1.0f, "100 %", 1.0f},  {4, 1.0f, "1.00", 1.0f},
        {7, 2.0f, "2.00", 2.0f},     {7, 7.0f, "4.00", 4.0f},    {11, -1.0f, "0.00", 0.0f},
        {10, 1.5f, "100 %", 1.0f},   {12, 0.25f, "25 %", 0.25f}, {7, 2.4f, "2.40", 2.4f},
        {9, -3.0f, "0 %", 0.0f},
    };
    for (const auto& c : cases) {
        // All cases share one instance and some reuse an index, so each is checked before the next
        // overwrites it.
        ASSERT_EQ(setParameterOf(*module, instance, c.index, c.value), ffgl::kSuccess);
        EXPECT_EQ(parameterOf(*module, instance, c.index), c.stored) << c.index << " = " << c.value;
        EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterDisplay, c.index, instance)),
                     c.display)
            << c.index << " = " << c.value;
    }
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
}

// A host's audio and UI threads send tempo, time and parameters to whatever
// instance is on the layer while its GL thread creates and deletes them. No
// call may reach a deleted instance (AddressSanitizer reports it in CI's
// sanitizer run), and a call to a handle already deleted fails.
TEST_F(Lifecycle, CallsFromOtherThreadsRaceCreateAndDeleteSafely) {
    auto module = plugintest::loadModule(QUILLO_MODULE_PATH);
    module->callValue(ffgl::kInitialiseV2, 0);
    // Never reset to null after a delete, on purpose for this test: the other thread goes on using
    // the dead handle until the next round stores a new one.
    std::atomic<ffgl::FFInstanceID> layer{nullptr};
    std::atomic<bool> stop{false};
    // Counts finished passes of the other thread, including those that found no handle. The waits
    // below use it to know how far that thread has got.
    std::atomic<int> sent{0};
    std::thread other([&] {
        while (!stop.load()) {
            const ffgl::FFInstanceID handle = layer.load();
            if (handle != nullptr) {
                ffgl::SetBeatinfoStruct beat{126.0f, 0.5f};
                // The results are ignored in this thread, since whether the instance still exists
                // at each call depends on timing.
                module->callPointer(ffgl::kSetBeatInfo, &beat, handle);
                const double time = 2.0;
                module->callPointer(ffgl::kSetTime, &time, handle);
                setParameterOf(*module, handle, 10, 0.75f);
                parameterOf(*module, handle, 10);
                module->callValue(ffgl::kGetParameterDisplay, 10, handle);
            }
            sent.fetch_add(1);
        }
    });
    constexpr int kRounds = 40;
    int created = 0;
    for (int round = 0; round < kRounds; ++round) {
        const ffgl::FFInstanceID handle = plugintest::instantiate(*module, 16, 16);
        if (handle == nullptr) {
            // Leaves the loop instead of asserting. An assertion would return while the thread is
            // still joinable, and destroying it then ends the process. The count after the join
            // reports the failure.
            break;
        }
        ++created;
        layer.store(handle);
        const int before = sent.load();
        // Two passes, because the one under way may have loaded the old handle. If before is 10,
        // pass 11 may be that one, but pass 12 began after the store and used the new handle
        // throughout.
        while (sent.load() < before + 2) {
            std::this_thread::yield();
        }
        // The other thread is still sending, so this delete can land in the middle of one of its
        // calls.
        EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, handle)), ffgl::kSuccess);
        const int after = sent.load();
        // The same count after the delete guarantees one whole pass made with the dead handle.
        while (sent.load() < after + 2) {
            std::this_thread::yield();
        }
        ffgl::SetBeatinfoStruct beat{126.0f, 0.5f};
        EXPECT_EQ(u32(module->callPointer(ffgl::kSetBeatInfo, &beat, handle)), ffgl::kFail);
    }
    stop.store(true);
    // The thread holds references to the locals above, so it must end before they do. Joining
    // first also means the log check covers its last pass.
    other.join();
    EXPECT_EQ(created, kRounds);
    EXPECT_TRUE(host::LogCapture::take().empty());
}

} // namespace
