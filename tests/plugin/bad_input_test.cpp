// Covers: ffgl/plug_main.cpp, ffgl/instances.cpp, ffgl/plugin.cpp, plugin/fx_plugin.cpp,
//   through plugMain.
// Whatever a host sends, the plugin answers FF_FAIL (or a null text) and
// changes nothing; it never crashes.
#include "host/gl_helpers.h"
#include "plugin_fixture.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using plugintest::text;
using plugintest::u32;

// One module serves the whole suite, while every test gets its own 32x16 instance. Tests talk to
// it through raw calls or through setParam and param, which hide how a float travels. A test that
// makes further instances must release them itself, because TearDown only knows the fixture's own.
class BadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The context comes first, since each test goes on to make instances and GL objects in it.
        plugintest::glContext();
        // release() hands ownership to the raw static pointer, so TearDownTestSuite has to delete
        // it; nothing else unloads the module.
        module = plugintest::loadModule(QUILLO_MODULE_PATH).release();
    }
    static void TearDownTestSuite() {
        delete module;
        module = nullptr;
    }
    void SetUp() override {
        module->callValue(ffgl::kInitialiseV2, 0);
        instance = plugintest::instantiate(*module, 32, 16);
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // for null before releasing.
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        if (instance != nullptr) {
            EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, instance)), ffgl::kSuccess);
        }
        // Refused calls may have logged something. Taking the lines here keeps them out of the
        // next test's capture.
        host::LogCapture::take();
    }

    // The float travels as its bit pattern in the integer member of the argument, so 0.5f is sent
    // as 0x3F000000 and a NaN arrives as the NaN it was. The plugin's answer is returned
    // unchecked, because some tests expect a refusal.
    ffgl::FFUInt32 setParam(ffgl::FFUInt32 index, float value) const {
        ffgl::SetParameterStruct set{index, ffgl::mixedUInt(ffgl::floatBits(value))};
        return u32(module->callPointer(ffgl::kSetParameter, &set, instance));
    }
    // Turns the answered bits back into a float. An answer of 0xFFFFFFFF would come out as a NaN,
    // which equals nothing, so a comparison with an expected value also catches a failed read.
    float param(ffgl::FFUInt32 index) const {
        return ffgl::bitsFloat(u32(module->callValue(ffgl::kGetParameter, index, instance)));
    }

    static host::PluginModule* module;
    ffgl::FFInstanceID instance = nullptr;
};

host::PluginModule* BadInput::module = nullptr;

// Every code that needs an instance, with an argument that would be fine.
std::vector<std::pair<ffgl::FFUInt32, ffgl::FFMixed>> instanceCodes() {
    // The arguments are static because the returned list holds their addresses and outlives this
    // call. The value 0.5 differs from the 0.45 the live instance must still hold at the end of
    // the handle test, so a set that reached the wrong instance would show.
    static const ffgl::SetParameterStruct set{0, ffgl::mixedUInt(ffgl::floatBits(0.5f))};
    static const ffgl::ProcessOpenGLStruct process{0, nullptr, 0};
    static const double seconds = 1.0;
    static const ffgl::FFGLViewportStruct viewport{0, 0, 8, 8};
    static const ffgl::SetBeatinfoStruct beat{120.0f, 0.5f};
    static const ffgl::SetHostinfoStruct hostInfo{"host", "1"};
    // Not const, unlike most of the others: this structure and the name's buffer below are where
    // the plugin would write its answer.
    static ffgl::GetParamEventsStruct events{0, nullptr};
    static char buffer[16];
    static ffgl::GetStringStruct name{0, {buffer, sizeof buffer}};
    static const ffgl::SetParameterElementValueStruct element{7, 0, ffgl::mixedUInt(0)};
    // The list includes kDeinstantiateGL, so running it against a live instance would release that
    // instance partway through. Use it only with handles that must be refused.
    return {
        {ffgl::kGetParameterDisplay, ffgl::mixedUInt(0)},
        {ffgl::kSetParameter, ffgl::mixedPointer(&set)},
        {ffgl::kGetParameter, ffgl::mixedUInt(0)},
        {ffgl::kGetInputStatus, ffgl::mixedUInt(0)},
        {ffgl::kProcessOpenGL, ffgl::mixedPointer(&process)},
        {ffgl::kDeinstantiateGL, ffgl::mixedUInt(0)},
        {ffgl::kSetTime, ffgl::mixedPointer(&seconds)},
        {ffgl::kConnect, ffgl::mixedUInt(0)},
        {ffgl::kDisconnect, ffgl::mixedUInt(0)},
        {ffgl::kResize, ffgl::mixedPointer(&viewport)},
        {ffgl::kSetParameterElementValue, ffgl::mixedPointer(&element)},
        {ffgl::kSetBeatInfo, ffgl::mixedPointer(&beat)},
        {ffgl::kSetHostInfo, ffgl::mixedPointer(&hostInfo)},
        {ffgl::kSetSampleRate, ffgl::mixedUInt(44100)},
        {ffgl::kGetParameterEvents, ffgl::mixedPointer(&events)},
        {ffgl::kEnablePluginCap, ffgl::mixedUInt(ffgl::kCapSetTime)},
        {ffgl::kGetParamDisplayName, ffgl::mixedPointer(&name)},
    };
}

// Crosses each bad handle with each instance code. The arguments are good, so a refusal can only
// come from the handle.
TEST_F(BadInput, InstanceCodesRefuseHandlesTheLibraryDoesNotKnow) {
    int onStack = 0;
    // A handle that was valid once is the hardest to tell from a live one. No instance is made
    // after its release, so its address cannot become a valid handle again before the loop uses
    // it.
    const ffgl::FFInstanceID stale = plugintest::instantiate(*module, 8, 8);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, stale)), ffgl::kSuccess);

    const struct {
        const char* what;
        ffgl::FFInstanceID handle;
    } handles[] = {
        {"null", nullptr},
        {"FF_FAIL", reinterpret_cast<ffgl::FFInstanceID>(std::uintptr_t{0xFFFFFFFFu})},
        {"a stack address", &onStack},
        {"an odd number", reinterpret_cast<ffgl::FFInstanceID>(std::uintptr_t{0x1234567})},
        {"a released instance", stale},
    };
    for (const auto& h : handles) {
        for (const auto& [code, argument] : instanceCodes()) {
            const ffgl::FFMixed answer = module->call(code, argument, h.handle);
            // With no instance named, a host's announcement of itself is kept
            // for the library (its own test is in the unit tests).
            const bool announcement =
                h.handle == nullptr && (code == ffgl::kSetHostInfo || code == ffgl::kSetSampleRate);
            // This code answers with text, so its refusal is a null pointer. The whole pointer is
            // compared, because the integer member covers only 32 bits of it.
            if (code == ffgl::kGetParameterDisplay) {
                EXPECT_EQ(answer.PointerValue, nullptr) << h.what << ", code " << code;
            } else if (announcement) {
                EXPECT_EQ(answer.UIntValue, ffgl::kSuccess) << h.what << ", code " << code;
            } else {
                EXPECT_EQ(answer.UIntValue, ffgl::kFail) << h.what << ", code " << code;
            }
        }
    }
    // The live instance is untouched by all of that.
    EXPECT_FLOAT_EQ(param(0), 0.45f);
}

// The first group is called with the live instance, so the null argument is the only thing wrong.
// The second group needs no instance and is called without one.
TEST_F(BadInput, NullStructuresAreFailuresNotDereferences) {
    for (ffgl::FFUInt32 code :
         {ffgl::kSetParameter, ffgl::kProcessOpenGL, ffgl::kSetTime, ffgl::kResize,
          ffgl::kSetParameterElementValue, ffgl::kSetBeatInfo, ffgl::kSetHostInfo,
          ffgl::kGetParameterEvents, ffgl::kGetParamDisplayName}) {
        EXPECT_EQ(u32(module->callPointer(code, nullptr, instance)), ffgl::kFail)
            << "code " << code;
    }
    for (ffgl::FFUInt32 code : {ffgl::kInstantiateGL, ffgl::kGetRange, ffgl::kGetThumbnail,
                                ffgl::kGetParameterElementDefault, ffgl::kGetParamGroup}) {
        EXPECT_EQ(u32(module->callPointer(code, nullptr)), ffgl::kFail) << "code " << code;
    }
    // A code that answers with text refuses with null instead of FF_FAIL.
    EXPECT_EQ(text(module->callPointer(ffgl::kGetParameterElementName, nullptr)), nullptr);
}

TEST_F(BadInput, ParameterValuesThatAreNotNumbersAreRefused) {
    // A known accepted value goes in first, so after every refusal the old value can be seen to
    // have survived.
    ASSERT_EQ(setParam(1, 0.3f), ffgl::kSuccess);
    // NaN compares false with everything, so a range check written as "below 0 or above 1" would
    // let it through; infinity would be caught by it. Both kinds are tried.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::signaling_NaN()}) {
        EXPECT_EQ(setParam(1, bad), ffgl::kFail) << bad;
        EXPECT_FLOAT_EQ(param(1), 0.3f);
    }
    // The plugin has 13 parameters, 0 to 12, so 13 is the first index past the end and 0xFFFFFFFF
    // the largest a host can send.
    for (ffgl::FFUInt32 index : {13u, 14u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(setParam(index, 0.5f), ffgl::kFail) << index;
        // With a live instance, an unknown index reads as 0.0, whereas an unknown instance gets
        // FF_FAIL for the same code.
        EXPECT_EQ(param(index), 0.0f) << index;
        // An unknown index has an empty display text, not a null one; null is the answer to an
        // unknown instance.
        ASSERT_NE(text(module->callValue(ffgl::kGetParameterDisplay, index, instance)), nullptr);
        EXPECT_STREQ(text(module->callValue(ffgl::kGetParameterDisplay, index, instance)), "");
    }
}

TEST_F(BadInput, FramesWithoutAUsableInputFail) {
    host::HostFramebuffer target({.width = 32, .height = 16});
    // A colour unlike the grey input, so that a draw from a refused frame would change the bytes
    // compared below.
    target.clear(0.2f, 0.4f, 0.6f, 1.0f);
    const std::vector<std::uint8_t> before = target.read();
    const std::vector<std::uint8_t> grey(32 * 16 * 4, 128);
    host::HostTexture input(grey, {.width = 32, .height = 16});

    // Each bad record is a copy of this one with a single field spoiled, which ties a refusal to
    // that field.
    ffgl::FFGLTextureStruct good = input.record();
    ffgl::FFGLTextureStruct noName = good;
    noName.Handle = 0;
    ffgl::FFGLTextureStruct noWidth = good;
    noWidth.HardwareWidth = 0;
    ffgl::FFGLTextureStruct noHeight = good;
    noHeight.HardwareHeight = 0;
    ffgl::FFGLTextureStruct notATexture = good;
    notATexture.Handle = 4321; // never made by the host
    ffgl::FFGLTextureStruct* notATextureInput[] = {&notATexture};
    ffgl::FFGLTextureStruct* nullInput[] = {nullptr};
    ffgl::FFGLTextureStruct* noNameInput[] = {&noName};
    ffgl::FFGLTextureStruct* noWidthInput[] = {&noWidth};
    ffgl::FFGLTextureStruct* noHeightInput[] = {&noHeight};
    ffgl::FFGLTextureStruct* goodInput[] = {&good};

    // Fields of process run: number of inputs, array of input pointers, host framebuffer. "no
    // inputs" passes a good array with a count of 0, so the count alone must decide.
    const struct {
        const char* what;
        ffgl::ProcessOpenGLStruct process;
    } cases[] = {
        {"no inputs", {0, goodInput, target.name()}},
        {"null input array", {1, nullptr, target.name()}},
        {"null input", {1, nullInput, target.name()}},
        {"texture name 0", {1, noNameInput, target.name()}},
        {"hardware width 0", {1, noWidthInput, target.name()}},
        {"hardware height 0", {1, noHeightInput, target.name()}},
        {"a name that is no texture", {1, notATextureInput, target.name()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &c.process, instance)), ffgl::kFail)
            << c.what;
    }
    // Read once after all the cases: a single changed byte from any of them fails here.
    EXPECT_EQ(target.read(), before) << "a refused frame must not draw";

    // The same instance then draws with the unspoiled record, which shows that the setup was right
    // and that the refusals left the instance usable.
    const ffgl::ProcessOpenGLStruct fine{1, goodInput, target.name()};
    EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &fine, instance)), ffgl::kSuccess);
}

TEST_F(BadInput, ViewportsWithoutPixelsRefuseFramesUntilResized) {
    host::HostFramebuffer target({.width = 32, .height = 16});
    const std::vector<std::uint8_t> grey(32 * 16 * 4, 128);
    host::HostTexture input(grey, {.width = 32, .height = 16});
    ffgl::FFGLTextureStruct record = input.record();
    ffgl::FFGLTextureStruct* inputs[] = {&record};
    const ffgl::ProcessOpenGLStruct frame{1, inputs, target.name()};

    // Besides zero sizes, two that do not fit GL's signed sizes: 0x80000000 is one more than the
    // largest 32-bit int, and 0xFFFFFFFF would turn into -1.
    for (const ffgl::FFGLViewportStruct& viewport :
         {ffgl::FFGLViewportStruct{0, 0, 0, 16}, ffgl::FFGLViewportStruct{0, 0, 32, 0},
          ffgl::FFGLViewportStruct{0, 0, 0x80000000u, 16},
          ffgl::FFGLViewportStruct{0, 0, 32, 0xFFFFFFFFu}}) {
        // The resize itself is answered with success; the refusal comes with the next frame, whose
        // input and framebuffer are good.
        ASSERT_EQ(u32(module->callPointer(ffgl::kResize, &viewport, instance)), ffgl::kSuccess);
        EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kFail)
            << viewport.width << "x" << viewport.height;
    }
    const ffgl::FFGLViewportStruct good{0, 0, 32, 16};
    // One good resize is enough to recover; the instance need not be made again.
    ASSERT_EQ(u32(module->callPointer(ffgl::kResize, &good, instance)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, instance)), ffgl::kSuccess);

    // An instance made with an empty viewport exists but draws nothing.
    const ffgl::FFInstanceID empty = plugintest::instantiate(*module, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(u32(module->callPointer(ffgl::kProcessOpenGL, &frame, empty)), ffgl::kFail);
    // An instance that has never drawn a frame must still release normally.
    EXPECT_EQ(u32(module->callValue(ffgl::kDeinstantiateGL, 0, empty)), ffgl::kSuccess);
}

TEST_F(BadInput, HostTimeAsAPointerOrAsAFloatsBits) {
    const double seconds = 12.5;
    EXPECT_EQ(u32(module->callPointer(ffgl::kSetTime, &seconds, instance)), ffgl::kSuccess);
    // Some hosts send the float itself instead of a pointer to a double.
    EXPECT_EQ(u32(module->callValue(ffgl::kSetTime, ffgl::floatBits(3.25f), instance)),
              ffgl::kSuccess);
    // A NaN time is still answered with success, unlike a NaN parameter value, which is refused.
    EXPECT_EQ(u32(module->callValue(ffgl::kSetTime, ffgl::floatBits(std::nanf("")), instance)),
              ffgl::kSuccess);
    // A host built without optimisation passes the float in a register
    // whose upper half holds garbage: the value is no pointer, and reading
    // through it would crash.
    if constexpr (sizeof(void*) == 8) {
        // 3.25f is 0x40500000, so the pointer becomes 0xDEADBEEF40500000 with the float in its low
        // half. Only a 64-bit pointer has an upper half to fill, hence the size check around this.
        const auto garbage =
            static_cast<std::uintptr_t>(0xDEADBEEF00000000ull) | ffgl::floatBits(3.25f);
        EXPECT_EQ(u32(module->callPointer(ffgl::kSetTime, reinterpret_cast<const void*>(garbage),
                                          instance)),
                  ffgl::kSuccess);
    }
}

TEST_F(BadInput, TempoOutsideItsRangeIsIgnored) {
    // The tempo is not observable through the interface except in the look;
    // what matters here is that every call is answered and survives.
    for (const ffgl::SetBeatinfoStruct& beat :
         {ffgl::SetBeatinfoStruct{0.0f, 0.5f}, ffgl::SetBeatinfoStruct{1000.0f, 0.5f},
          ffgl::SetBeatinfoStruct{std::nanf(""), std::nanf("")},
          ffgl::SetBeatinfoStruct{-1.0f, -1e30f},
          ffgl::SetBeatinfoStruct{std::numeric_limits<float>::infinity(), 1e7f}}) {
        // An unusable tempo or phase is not reported to the host: the answer is success even when
        // both are NaN.
        EXPECT_EQ(u32(module->callPointer(ffgl::kSetBeatInfo, &beat, instance)), ffgl::kSuccess);
    }
}

TEST_F(BadInput, ParameterEventsAndHostDetails) {
    // A null array asks only for the number of events. Starting from 99 proves that the plugin
    // writes the count, as an untouched field would fail the check for 0.
    ffgl::GetParamEventsStruct count{99, nullptr};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParameterEvents, &count, instance)),
              ffgl::kSuccess);
    EXPECT_EQ(count.numEvents, 0u);
    ffgl::ParamEventStruct slots[4] = {};
    // Here the number goes in as the room available, 4 slots, and comes back as the events
    // written, 0.
    ffgl::GetParamEventsStruct fetch{4, slots};
    EXPECT_EQ(u32(module->callPointer(ffgl::kGetParameterEvents, &fetch, instance)),
              ffgl::kSuccess);
    EXPECT_EQ(fetch.numEvents, 0u);

    char longName[600];
    std::fill(std::begin(longName), std::end(longName), 'h');
    // The structure carries no length, so the name ends only at this terminator, after 599
    // characters. The version beside it is null, and the call must succeed with both.
    longName[599] = '\0';
    const ffgl::SetHostinfoStruct hostInfo{longName, nullptr};
    EXPECT_EQ(u32(module->callPointer(ffgl::kSetHostInfo, &hostInfo, instance)), ffgl::kSuccess);
    EXPECT_EQ(u32(module->callValue(ffgl::kSetSampleRate, 48000, instance)), ffgl::kSuccess);

    EXPECT_EQ(u32(module->callValue(ffgl::kGetInputStatus, 0, instance)), 1u);
    // Input 0 has a status, but input 1 does not exist for this plugin and gets FF_FAIL even with
    // a live instance.
    EXPECT_EQ(u32(module->callValue(ffgl::kGetInputStatus, 1, instance)), ffgl::kFail);
    EXPECT_EQ(u32(module->callValue(ffgl::kEnablePluginCap, ffgl::kCapSetTime, instance)),
              ffgl::kSuccess);
    // Enabling is answered per capability: set-time is accepted just above, this one is refused.
    EXPECT_EQ(u32(module->callValue(ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation,
                                    instance)),
              ffgl::kFail);
}

} // namespace
