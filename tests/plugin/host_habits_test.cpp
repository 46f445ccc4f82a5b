// Covers: ffgl/plug_main.cpp, ffgl/fixed_width_text.cpp, plugin/fx_plugin*.cpp,
//   fx/gl/frame_state_guard.cpp, through plugMain.
// Habits of real hosts, each driven through plugMain the way such a host
// does it: the order of its calls, the arguments it really passes, its
// threads and the GL state it leaves around a frame. Whatever the habit, the
// picture must stay right (the whole viewport drawn, nothing outside it
// touched, "Mix" 0 giving the input back exactly) and the plugin must raise
// no GL error of its own.
#include "host/gl_helpers.h"
#include "host_state_expectation.h"
#include "plugin_fixture.h"
#include "suite_module.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using plugintest::text;
using plugintest::u32;
using Clock = std::chrono::steady_clock;

// Parameter indices as hosts see them (checked by name in the tests below).
constexpr ffgl::FFUInt32 kTileSize = 0;
constexpr ffgl::FFUInt32 kFlipSpeed = 3;
constexpr ffgl::FFUInt32 kBeatFlip = 4;
constexpr ffgl::FFUInt32 kMix = 10;
constexpr ffgl::FFUInt32 kPerson = 11;
constexpr ffgl::FFUInt32 kParameterCount = 13;
// "Person" at "Input Alpha": with an opaque input the mask is known from the
// first frame, so no analysis result arriving later changes the picture.
constexpr float kPersonInputAlpha = 2.0f;

// What the host's framebuffer holds before every frame.
constexpr host::Rgba8 kFill{255, 0, 255, 255};

// Long enough for a change that is due every half second, on a busy machine.
constexpr auto kPatience = std::chrono::seconds(10);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

ffgl::FFGLViewportStruct viewportOf(const Rect& rect) {
    return {static_cast<ffgl::FFUInt32>(rect.x), static_cast<ffgl::FFUInt32>(rect.y),
            static_cast<ffgl::FFUInt32>(rect.width), static_cast<ffgl::FFUInt32>(rect.height)};
}

// An opaque gradient in which neither the fill colour nor its negative can
// appear: green stays well inside 0..255.
std::vector<std::uint8_t> inputPicture(int width, int height) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(16 + 220 * x / width));
            pixels.push_back(static_cast<std::uint8_t>(40 + 180 * y / height));
            pixels.push_back(static_cast<std::uint8_t>(90 + (x * 7 + y * 3) % 64));
            pixels.push_back(255);
        }
    }
    return pixels;
}

std::vector<GLenum> pendingGlErrors() {
    std::vector<GLenum> errors;
    for (GLenum error = glGetError(); error != GL_NO_ERROR && errors.size() < 16;
         error = glGetError()) {
        errors.push_back(error);
    }
    return errors;
}

// What the host leaves pending in GL when it calls code 17.
enum class HostGlError {
    None,
    // GL_TEXTURE_2D enabled, as a host written for the fixed-function
    // pipeline does before every frame: GL_INVALID_ENUM in a core context.
    TextureEnabledInACoreContext,
};

struct FrameAnswer {
    ffgl::FFUInt32 result = ffgl::kFail;
    std::vector<GLenum> errors; // pending right after the call
};

// One layer of a host: its framebuffer, an input at the layer's size, and
// the rectangle of the framebuffer the layer is shown in.
class Layer {
public:
    Layer(const Rect& viewport, int framebufferWidth, int framebufferHeight)
        : viewport_(viewport), pixels_(inputPicture(viewport.width, viewport.height)),
          input_(pixels_, {.width = viewport.width, .height = viewport.height}),
          target_({.width = framebufferWidth, .height = framebufferHeight}) {}
    Layer(int width, int height) : Layer({0, 0, width, height}, width, height) {}

    const Rect& viewport() const { return viewport_; }
    std::uint32_t framebuffer() const { return target_.name(); }

    // Fills the framebuffer, binds it and sets the layer's viewport, as the
    // host does before it calls code 17.
    FrameAnswer draw(const host::PluginModule& module, ffgl::FFInstanceID instance,
                     HostGlError pending = HostGlError::None) const {
        target_.clear(kFill[0] / 255.0f, kFill[1] / 255.0f, kFill[2] / 255.0f, kFill[3] / 255.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, target_.name());
        glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
        pendingGlErrors();
        if (pending == HostGlError::TextureEnabledInACoreContext) {
            glEnable(GL_TEXTURE_2D);
        }
        ffgl::FFGLTextureStruct record = input_.record();
        ffgl::FFGLTextureStruct* records[] = {&record};
        const ffgl::ProcessOpenGLStruct frame{1, records, target_.name()};
        FrameAnswer answer;
        answer.result = u32(module.callPointer(ffgl::kProcessOpenGL, &frame, instance));
        answer.errors = pendingGlErrors();
        return answer;
    }

    // Empty when the framebuffer shows a right picture, else what is wrong:
    // the fill left inside the viewport, pixels outside it changed, and with
    // inputBack, pixels of the viewport that differ from the input.
    std::string pictureFaults(bool inputBack) const {
        const std::vector<std::uint8_t> pixels = target_.read();
        int fillInside = 0;
        int changedOutside = 0;
        int notTheInput = 0;
        for (int y = 0; y < target_.height(); ++y) {
            for (int x = 0; x < target_.width(); ++x) {
                const std::uint8_t* pixel =
                    &pixels[(static_cast<std::size_t>(y) * target_.width() + x) * 4];
                const bool fill = std::memcmp(pixel, kFill.data(), 4) == 0;
                const int u = x - viewport_.x;
                const int v = y - viewport_.y;
                if (u < 0 || v < 0 || u >= viewport_.width || v >= viewport_.height) {
                    changedOutside += fill ? 0 : 1;
                    continue;
                }
                fillInside += fill ? 1 : 0;
                const std::uint8_t* expected =
                    &pixels_[(static_cast<std::size_t>(v) * viewport_.width + u) * 4];
                notTheInput += inputBack && std::memcmp(pixel, expected, 4) != 0 ? 1 : 0;
            }
        }
        std::string faults;
        if (fillInside > 0) {
            faults += std::to_string(fillInside) + " pixels of the viewport left at the fill; ";
        }
        if (changedOutside > 0) {
            faults += std::to_string(changedOutside) + " pixels outside the viewport changed; ";
        }
        if (notTheInput > 0) {
            faults += std::to_string(notTheInput) + " pixels differ from the input; ";
        }
        return faults;
    }

    std::vector<std::uint8_t> viewportPixels() const {
        return host::readFramebufferPixels(target_.name(), viewport_.x, viewport_.y,
                                           viewport_.width, viewport_.height);
    }

private:
    Rect viewport_;
    std::vector<std::uint8_t> pixels_;
    host::HostTexture input_;
    host::HostFramebuffer target_;
};

// A frame answered FF_SUCCESS with no GL error but what the host left.
void expectCleanFrame(const FrameAnswer& answer, HostGlError pending) {
    EXPECT_EQ(answer.result, ffgl::kSuccess);
    if (pending == HostGlError::TextureEnabledInACoreContext) {
        // The host's own error may be taken by the plugin or still be there.
        EXPECT_LE(answer.errors.size(), 1u);
        for (const GLenum error : answer.errors) {
            EXPECT_EQ(error, static_cast<GLenum>(GL_INVALID_ENUM)) << "a GL error of the plugin's";
        }
    } else {
        EXPECT_EQ(answer.errors, std::vector<GLenum>{}) << "GL errors raised by the plugin";
    }
}

// Leaves the thread without a GL context while it lives, as a host's thread
// is before it has made one; the tests' shared context is current again after.
class NoGlContext {
public:
    NoGlContext() : released_(host::GlContext::releaseCurrent()) {}
    ~NoGlContext() {
        std::string ignored;
        testsupport::sharedGlContext(ignored);
    }
    NoGlContext(const NoGlContext&) = delete;
    NoGlContext& operator=(const NoGlContext&) = delete;

    bool released() const { return released_ && !host::GlContext::anyCurrent(); }

private:
    bool released_;
};

class HostHabits : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite.load(QUILLO_MODULE_PATH); }
    static void TearDownTestSuite() { suite.unload(); }
    void SetUp() override {
        ASSERT_TRUE(suite.module) << suite.error;
        host::LogCapture::take();
    }
    void TearDown() override {
        std::string ignored;
        testsupport::sharedGlContext(ignored);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(host::LogCapture::take(), std::vector<std::string>{});
    }

    static const host::PluginModule& module() { return *suite.module; }

    static ffgl::FFInstanceID instantiate(const Rect& viewport) {
        const ffgl::FFGLViewportStruct given = viewportOf(viewport);
        const ffgl::FFInstanceID handle =
            module().callPointer(ffgl::kInstantiateGL, &given).PointerValue;
        return host::isFailedInstance(handle) ? nullptr : handle;
    }
    static ffgl::FFUInt32 release(ffgl::FFInstanceID instance) {
        return u32(module().callValue(ffgl::kDeinstantiateGL, 0, instance));
    }
    static ffgl::FFUInt32 set(ffgl::FFInstanceID instance, ffgl::FFUInt32 index, float value) {
        ffgl::SetParameterStruct setting{index, ffgl::mixedUInt(ffgl::floatBits(value))};
        return u32(module().callPointer(ffgl::kSetParameter, &setting, instance));
    }
    static float parameter(ffgl::FFInstanceID instance, ffgl::FFUInt32 index) {
        return ffgl::bitsFloat(u32(module().callValue(ffgl::kGetParameter, index, instance)));
    }
    static float defaultOf(ffgl::FFUInt32 index) {
        return ffgl::bitsFloat(u32(module().callValue(ffgl::kGetParameterDefault, index)));
    }

    // A few frames of the whole look, then "Mix" 0 (the input exactly), then
    // the look again; every frame clean and its picture right.
    static void expectFramesRight(ffgl::FFInstanceID instance, const Layer& layer,
                                  HostGlError pending = HostGlError::None) {
        ASSERT_NE(instance, nullptr);
        const float mix = parameter(instance, kMix);
        for (const float shown : {1.0f, 1.0f, 1.0f, 0.0f, 1.0f}) {
            ASSERT_EQ(set(instance, kMix, shown), ffgl::kSuccess);
            SCOPED_TRACE(testing::Message() << "Mix " << shown);
            expectCleanFrame(layer.draw(module(), instance, pending), pending);
            expectHostDefaultsLeft(layer.framebuffer());
            EXPECT_EQ(layer.pictureFaults(shown == 0.0f), "");
        }
        ASSERT_EQ(set(instance, kMix, mix), ffgl::kSuccess);
    }

    // Draws frames until the viewport's picture differs from the first one,
    // or kPatience has passed; whether it changed.
    static bool pictureChangesOverTime(ffgl::FFInstanceID instance, const Layer& layer) {
        expectCleanFrame(layer.draw(module(), instance), HostGlError::None);
        const std::vector<std::uint8_t> first = layer.viewportPixels();
        const Clock::time_point end = Clock::now() + kPatience;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const FrameAnswer answer = layer.draw(module(), instance);
            expectCleanFrame(answer, HostGlError::None);
            if (answer.result != ffgl::kSuccess) {
                return false;
            }
            if (layer.viewportPixels() != first) {
                EXPECT_EQ(layer.pictureFaults(false), "");
                return true;
            }
        }
        return false;
    }

    static testsupport::SuiteModule suite;
};

testsupport::SuiteModule HostHabits::suite;

TEST_F(HostHabits, ParameterIndicesAreTheOnesTheseTestsSet) {
    ASSERT_EQ(u32(module().callValue(ffgl::kGetNumParameters, 0)), kParameterCount);
    const struct {
        ffgl::FFUInt32 index;
        const char* name;
    } rows[] = {{kTileSize, "Tile Size"},
                {kFlipSpeed, "Flip Speed"},
                {kBeatFlip, "Beat Flip"},
                {kMix, "Mix"},
                {kPerson, "Person"}};
    for (const auto& row : rows) {
        EXPECT_STREQ(text(module().callValue(ffgl::kGetParameterName, row.index)), row.name);
    }
}

// --- Calls in an order of the host's own ---------------------------------

TEST_F(HostHabits, InstantiatesFirstThenInitialisesTheInstance) {
    // Nothing asked before: the host's first call is code 18.
    module().callValue(ffgl::kDeinitialise, 0);
    const Layer layer(160, 90);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(u32(module().callValue(ffgl::kInitialiseV2, 0, instance)), ffgl::kSuccess);
    EXPECT_EQ(u32(module().callValue(ffgl::kGetNumParameters, 0)), kParameterCount);
    EXPECT_FLOAT_EQ(parameter(instance, kMix), 1.0f);
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, DeinitialisesAnInstanceBeforeReleasingIt) {
    const Layer layer(160, 90);
    const ffgl::FFInstanceID leaving = instantiate(layer.viewport());
    const ffgl::FFInstanceID staying = instantiate(layer.viewport());
    ASSERT_NE(leaving, nullptr);
    ASSERT_NE(staying, nullptr);
    expectFramesRight(leaving, layer);
    EXPECT_EQ(u32(module().callValue(ffgl::kDeinitialise, 0, leaving)), ffgl::kSuccess);
    // Another layer plays on through it and after the release.
    expectFramesRight(staying, layer);
    EXPECT_EQ(release(leaving), ffgl::kSuccess);
    expectFramesRight(staying, layer);
    EXPECT_EQ(release(staying), ffgl::kSuccess);
}

TEST_F(HostHabits, SendsTempoFromAnAudioThreadWithInfiniteBpmUntilItsBeatDetectorLocks) {
    const Layer layer(160, 90);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(set(instance, kBeatFlip, 1.0f), ffgl::kSuccess);

    // Every 23 ms, one audio buffer: no tempo for the first twenty, then 126 bpm.
    constexpr int kUnlockedBuffers = 20;
    constexpr double kLockedBpm = 126.0;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::atomic<int> refused{0};
    std::thread audio([&] {
        for (int buffer = 0; !stop.load(); ++buffer) {
            const bool locked = buffer >= kUnlockedBuffers;
            const double bars = buffer * 0.023 * kLockedBpm / 60.0 / 4.0;
            const ffgl::SetBeatinfoStruct beat{
                locked ? static_cast<float>(kLockedBpm) : std::numeric_limits<float>::infinity(),
                locked ? static_cast<float>(bars - std::floor(bars)) : 0.0f};
            if (u32(module().callPointer(ffgl::kSetBeatInfo, &beat, instance)) != ffgl::kSuccess) {
                refused.fetch_add(1);
            }
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(23));
        }
    });
    // A second of frames, and at least until the detector has locked on.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    int frames = 0;
    while ((Clock::now() < end || sent.load() < kUnlockedBuffers + 5) && !HasFailure()) {
        SCOPED_TRACE(testing::Message() << "frame " << frames << ", tempo sent " << sent.load());
        expectCleanFrame(layer.draw(module(), instance), HostGlError::None);
        EXPECT_EQ(layer.pictureFaults(false), "");
        ++frames;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GT(frames, 0);
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

// --- GL state and sizes of the host's own --------------------------------

TEST_F(HostHabits, EnablesTexture2DBeforeEveryFrameLeavingAGlErrorPending) {
    const Layer first(160, 90);
    const ffgl::FFInstanceID instance = instantiate(first.viewport());
    ASSERT_NE(instance, nullptr);
    const HostGlError pending = HostGlError::TextureEnabledInACoreContext;
    {
        SCOPED_TRACE("first frames");
        expectFramesRight(instance, first, pending);
    }
    {
        // The plugin makes its targets anew, with the host's error pending.
        SCOPED_TRACE("a larger output without code 23");
        const Layer larger(192, 108);
        expectFramesRight(instance, larger, pending);
    }
    {
        SCOPED_TRACE("a smaller output with code 23");
        const Layer smaller(96, 54);
        const ffgl::FFGLViewportStruct viewport = viewportOf(smaller.viewport());
        ASSERT_EQ(u32(module().callPointer(ffgl::kResize, &viewport, instance)), ffgl::kSuccess);
        expectFramesRight(instance, smaller, pending);
    }
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, ChangesItsOutputSizeWithoutCode23) {
    const ffgl::FFInstanceID instance = instantiate({0, 0, 96, 54});
    ASSERT_NE(instance, nullptr);
    // Each size a new framebuffer, viewport and input; code 23 is never sent.
    const Rect sizes[] = {{0, 0, 96, 54}, {0, 0, 160, 90}, {0, 0, 64, 36}, {0, 0, 161, 91}};
    for (const Rect& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const Layer layer(size.width, size.height);
        expectFramesRight(instance, layer);
    }
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, ReusesPooledInstancesWithCode8ForEveryDefaultAndCode23) {
    const Layer before(96, 54);
    const ffgl::FFInstanceID instance = instantiate(before.viewport());
    ASSERT_NE(instance, nullptr);
    // The layer it played on moved every control away from its default.
    for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
        const float value = defaultOf(index);
        const ffgl::FFUInt32 type = u32(module().callValue(ffgl::kGetParameterType, index));
        const float other = type == ffgl::kParamBoolean  ? 1.0f - value
                            : type == ffgl::kParamOption ? (value == 2.0f ? 1.0f : 2.0f)
                            : value < 0.5f               ? value + 0.4f
                                                         : value - 0.4f;
        ASSERT_EQ(set(instance, index, other), ffgl::kSuccess) << index;
    }
    expectCleanFrame(before.draw(module(), instance), HostGlError::None);
    EXPECT_EQ(before.pictureFaults(false), "");

    // Back in the pool, then taken for a layer of another size.
    for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
        ASSERT_EQ(set(instance, index, defaultOf(index)), ffgl::kSuccess) << index;
    }
    const Layer after({0, 0, 160, 90}, 160, 90);
    const ffgl::FFGLViewportStruct viewport = viewportOf(after.viewport());
    ASSERT_EQ(u32(module().callPointer(ffgl::kResize, &viewport, instance)), ffgl::kSuccess);
    for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
        EXPECT_EQ(parameter(instance, index), defaultOf(index)) << index;
    }
    expectFramesRight(instance, after);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

// --- Arguments of the host's own -----------------------------------------

TEST_F(HostHabits, InitialisesWithANullArgument) {
    EXPECT_EQ(u32(module().callPointer(ffgl::kInitialiseV2, nullptr)), ffgl::kSuccess);
    const Layer layer(96, 54);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, SendsTimeAsAPointerToADouble) {
    const Layer layer(96, 54);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    for (int frame = 0; frame < 30; ++frame) {
        const double seconds = 1000.0 + frame / 60.0;
        EXPECT_EQ(u32(module().callPointer(ffgl::kSetTime, &seconds, instance)), ffgl::kSuccess);
        expectCleanFrame(layer.draw(module(), instance), HostGlError::None);
    }
    EXPECT_EQ(layer.pictureFaults(false), "");
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, ReadsParameterGroupsIntoA64ByteStringBuffer) {
    const char* const groups[kParameterCount] = {"Look", "Look",   "Look",  "Look", "Look",
                                                 "Look", "Look",   "Look",  "Look", "Look",
                                                 "Mix",  "Person", "Person"};
    for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
        // 64 bytes offered, with a guard after them the plugin must not touch.
        char buffer[80];
        std::memset(buffer, 0x7F, sizeof buffer);
        ffgl::GetStringStruct query{index, {buffer, 64}};
        ASSERT_EQ(u32(module().callPointer(ffgl::kGetParamGroup, &query)), ffgl::kSuccess) << index;
        EXPECT_EQ(std::string(buffer, std::find(buffer, buffer + 64, '\0')), groups[index])
            << index;
        EXPECT_TRUE(
            std::all_of(buffer + 64, buffer + sizeof buffer, [](char c) { return c == 0x7F; }))
            << "written past the 64 bytes offered, parameter " << index;
    }
}

TEST_F(HostHabits, DeletesItsFramebufferAndTexturesBeforeReleasingOnASizeChange) {
    auto layer = std::make_unique<Layer>(96, 54);
    ffgl::FFInstanceID instance = instantiate(layer->viewport());
    expectFramesRight(instance, *layer);
    for (const Rect& size : {Rect{0, 0, 160, 90}, Rect{0, 0, 64, 36}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // Its GL objects go first (their names come back for the new ones),
        // then the instance.
        layer.reset();
        pendingGlErrors();
        EXPECT_EQ(release(instance), ffgl::kSuccess);
        EXPECT_EQ(pendingGlErrors(), std::vector<GLenum>{}) << "GL errors raised by code 19";
        layer = std::make_unique<Layer>(size.width, size.height);
        instance = instantiate(layer->viewport());
        expectFramesRight(instance, *layer);
    }
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, NeverSendsTempo) {
    const Layer layer(96, 54);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    // Tiles flip on the beat alone.
    ASSERT_EQ(set(instance, kBeatFlip, 1.0f), ffgl::kSuccess);
    ASSERT_EQ(set(instance, kFlipSpeed, 0.0f), ffgl::kSuccess);
    ASSERT_EQ(set(instance, kPerson, kPersonInputAlpha), ffgl::kSuccess);
    EXPECT_TRUE(pictureChangesOverTime(instance, layer))
        << "no tile flipped in " << kPatience.count() << " s with \"Beat Flip\" on";
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

// Every answer a host may ask for before it has a GL context, as text.
std::vector<std::string> moduleAnswers(const host::PluginModule& module) {
    std::vector<std::string> answers;
    const auto note = [&answers](const std::string& what, const std::string& answer) {
        answers.push_back(what + ": " + answer);
    };
    const auto number = [&module](ffgl::FFUInt32 code, ffgl::FFUInt32 input) {
        return std::to_string(u32(module.callValue(code, input)));
    };
    const auto* info = static_cast<const ffgl::PluginInfoStruct*>(
        module.callValue(ffgl::kGetInfo, 0).PointerValue);
    note("code 0", info == nullptr ? "null"
                                   : std::string(info->PluginName, sizeof info->PluginName) + " " +
                                         std::to_string(info->PluginType));
    const auto* extended = static_cast<const ffgl::PluginExtendedInfoStruct*>(
        module.callValue(ffgl::kGetExtendedInfo, 0).PointerValue);
    note("code 13", extended == nullptr ? "null" : std::string(extended->Description));
    for (const ffgl::FFUInt32 capability :
         {ffgl::kCapSetTime, ffgl::kCapMinInputFrames, ffgl::kCapMaxInputFrames}) {
        note("code 10 " + std::to_string(capability), number(ffgl::kGetPluginCaps, capability));
    }
    const ffgl::FFUInt32 count = u32(module.callValue(ffgl::kGetNumParameters, 0));
    note("code 4", std::to_string(count));
    for (ffgl::FFUInt32 index = 0; index < count; ++index) {
        const std::string row = " [" + std::to_string(index) + "]";
        const char* name = text(module.callValue(ffgl::kGetParameterName, index));
        note("code 5" + row, name != nullptr ? name : "null");
        note("code 6" + row, number(ffgl::kGetParameterDefault, index));
        note("code 15" + row, number(ffgl::kGetParameterType, index));
        note("code 45" + row, number(ffgl::kGetParameterVisibility, index));
        const ffgl::FFUInt32 elements =
            u32(module.callValue(ffgl::kGetNumParameterElements, index));
        note("code 31" + row, std::to_string(elements));
        for (ffgl::FFUInt32 element = 0; elements != ffgl::kFail && element < elements; ++element) {
            const ffgl::ParameterElementQuery query{index, element};
            const char* elementName =
                text(module.callPointer(ffgl::kGetParameterElementName, &query));
            note("code 35" + row, elementName != nullptr ? elementName : "null");
        }
        ffgl::GetRangeStruct range{index, {-1.0f, -1.0f}};
        module.callPointer(ffgl::kGetRange, &range);
        note("code 41" + row,
             std::to_string(range.range.min) + ".." + std::to_string(range.range.max));
    }
    return answers;
}

TEST_F(HostHabits, QueriesTheModuleWithNoGlContextCurrent) {
    const std::vector<std::string> withContext = moduleAnswers(module());
    ASSERT_FALSE(withContext.empty());
    {
        const NoGlContext none;
        ASSERT_TRUE(none.released());
        // Dropped and made again without a context, then asked everything.
        EXPECT_EQ(u32(module().callValue(ffgl::kDeinitialise, 0)), ffgl::kSuccess);
        EXPECT_EQ(u32(module().callValue(ffgl::kInitialiseV2, 0)), ffgl::kSuccess);
        EXPECT_EQ(moduleAnswers(module()), withContext);
    }
    ASSERT_TRUE(host::GlContext::anyCurrent());
    const Layer layer(96, 54);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

// --- A host that never sends codes 20, 21, 23, 34 or 38 ------------------
// (the cases below send none of them)

TEST_F(HostHabits, ReadsNamesAndDisplayTextsAs16BytesEveryFrame) {
    const Layer layer(160, 90);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    // The host keeps each text as a 16-byte field, with no terminator at 16.
    const auto field = [](const char* answer) {
        std::string copy(16, '\0');
        if (answer != nullptr) {
            std::memcpy(copy.data(), answer, 16);
        }
        return copy;
    };
    const auto padded = [](std::string shown) {
        shown.resize(std::max<std::size_t>(shown.size(), 16), '\0');
        return shown;
    };
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        // The controls move, so every display text changes now and then.
        for (const ffgl::FFUInt32 index : {0u, 1u, 2u, 3u, 5u, 8u, 9u, 12u}) {
            ASSERT_EQ(set(instance, index, static_cast<float>((frame * 7 + index) % 20) / 19.0f),
                      ffgl::kSuccess);
        }
        for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
            const char* name = text(module().callValue(ffgl::kGetParameterName, index));
            ASSERT_NE(name, nullptr) << index;
            EXPECT_EQ(field(name), padded(name)) << "the name of parameter " << index;
            const char* display =
                text(module().callValue(ffgl::kGetParameterDisplay, index, instance));
            ASSERT_NE(display, nullptr) << index;
            EXPECT_EQ(field(display), padded(display)) << "the display text of parameter " << index;
        }
        expectCleanFrame(layer.draw(module(), instance), HostGlError::None);
        EXPECT_EQ(layer.pictureFaults(false), "");
        if (HasFailure()) {
            break; // one frame's faults say it all
        }
    }
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, SetsOnlySlidersAndToggles) {
    const Layer layer(160, 90);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    // Every slider and toggle at its ends and in between; options keep the
    // defaults code 18 gave them.
    for (const float value : {0.0f, 1.0f, 0.5f, 0.0f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "every control at " << value);
        for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
            const ffgl::FFUInt32 type = u32(module().callValue(ffgl::kGetParameterType, index));
            if (index == kMix || type == ffgl::kParamOption) {
                continue;
            }
            ASSERT_EQ(set(instance, index, type == ffgl::kParamBoolean ? std::round(value) : value),
                      ffgl::kSuccess);
        }
        for (int frame = 0; frame < 3; ++frame) {
            expectCleanFrame(layer.draw(module(), instance), HostGlError::None);
            EXPECT_EQ(layer.pictureFaults(false), "");
        }
    }
    for (ffgl::FFUInt32 index = 0; index < kParameterCount; ++index) {
        if (u32(module().callValue(ffgl::kGetParameterType, index)) == ffgl::kParamOption) {
            EXPECT_EQ(parameter(instance, index), defaultOf(index)) << index;
        }
    }
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

struct ViewportCase {
    const char* name;
    Rect viewport;
    int framebufferWidth;
    int framebufferHeight;
};

void PrintTo(const ViewportCase& c, std::ostream* out) {
    *out << c.name;
}

// Viewports in a framebuffer larger than themselves, most not at its corner.
const ViewportCase kViewports[] = {
    {"AtTheCorner", {0, 0, 160, 90}, 320, 200},
    {"At100And50", {100, 50, 160, 90}, 320, 200},
    {"At100And50Smaller", {100, 50, 96, 54}, 320, 200},
    {"OddSizeAndOrigin", {7, 3, 201, 113}, 320, 200},
    {"OnePixelFromEveryEdge", {1, 1, 94, 52}, 96, 54},
};

class HostHabitsViewports : public HostHabits,
                            public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(HostHabitsViewports, DrawsIntoAViewportAtANonZeroOrigin) {
    const ViewportCase& c = GetParam();
    const Layer layer(c.viewport, c.framebufferWidth, c.framebufferHeight);
    const ffgl::FFInstanceID instance = instantiate(c.viewport);
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostHabitsViewports, ::testing::ValuesIn(kViewports),
                         [](const ::testing::TestParamInfo<ViewportCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(HostHabits, RecreatesTheInstanceWheneverItsViewportChanges) {
    ffgl::FFInstanceID instance = nullptr;
    for (const ViewportCase& c : kViewports) {
        SCOPED_TRACE(c.name);
        if (instance != nullptr) {
            EXPECT_EQ(release(instance), ffgl::kSuccess);
        }
        instance = instantiate(c.viewport);
        const Layer layer(c.viewport, c.framebufferWidth, c.framebufferHeight);
        expectFramesRight(instance, layer);
    }
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

TEST_F(HostHabits, DrawsWithoutEverSendingTimeConnectResizeInitialiseOrTempo) {
    const Layer layer({100, 50, 96, 54}, 320, 200);
    const ffgl::FFInstanceID instance = instantiate(layer.viewport());
    ASSERT_NE(instance, nullptr);
    // The tiles flip on the instance's own clock.
    ASSERT_EQ(set(instance, kFlipSpeed, 1.0f), ffgl::kSuccess);
    EXPECT_TRUE(pictureChangesOverTime(instance, layer))
        << "no tile flipped in " << kPatience.count() << " s";
    expectFramesRight(instance, layer);
    EXPECT_EQ(release(instance), ffgl::kSuccess);
}

} // namespace
