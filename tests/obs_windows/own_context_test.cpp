// Covers: obs/own_context_wgl.cpp, obs/own_context_look.cpp, and behind them
//   frei0r/gpu_frame.cpp and plugin/effect_shell.cpp, in the Windows module's code, under Wine.
// The OBS module's way where OBS renders with Direct3D 11: the look drawn in a
// WGL context of the module's own on a frame from memory and read back. Its
// frames are held to the bytes the FFGL module draws for the same input on
// Linux EGL (tests/look/golden_frames.txt: Wine's GL is the same Mesa), from a
// thread with the test host's context current and from one with none; a
// context that is not there, or lost, gives the reason the filter logs.
#include "effects/mosaic/mosaic.h"
#include "golden_frames.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "look_images.h"
#include "mosaic_reference.h"
#include "obs/own_context_look.h"

#include "fx/subject/person_mode.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// The module's one look, as obs/module.cpp names it.
const fx::EffectDesc& fx::kEffectDesc = mosaic::kMosaicDesc;

namespace obswindows {
namespace {

using obsfilter::OwnContext;
using obsfilter::OwnContextLook;

struct LookCase {
    std::string name; // as the look's golden-frame test names it
    int width;
    int height;
    std::function<void(look::LookUniforms&)> change;
};

// The look's golden-frame settings: tiles on the beat count, stripes off.
look::LookUniforms steadyLook(const LookCase& c) {
    look::LookUniforms u;
    u.p[look::Param::BeatFlip] = 1.0f;
    u.p[look::Param::Scanlines] = 0.0f;
    c.change(u);
    return u;
}

std::vector<LookCase> parameterCases() {
    return {
        {"defaults", 320, 180, [](look::LookUniforms&) {}},
        {"mix-0.5", 320, 180, [](look::LookUniforms& u) { u.mix = 0.5f; }},
        {"negative-0.0", 320, 180,
         [](look::LookUniforms& u) { u.p[look::Param::Negative] = 0.0f; }},
        {"tile-color-2.0", 320, 180,
         [](look::LookUniforms& u) { u.p[look::Param::TileColor] = 2.0f; }},
        {"white-tiles-1.0", 320, 180,
         [](look::LookUniforms& u) { u.p[look::Param::WhiteTiles] = 1.0f; }},
        {"grid-lines-1.0", 320, 180,
         [](look::LookUniforms& u) { u.p[look::Param::GridLines] = 1.0f; }},
    };
}

// Every frame of the look's size group, one frame resized to the next.
std::vector<LookCase> sizeCases() {
    const auto stripes = [](look::LookUniforms& u) { u.p[look::Param::Scanlines] = 0.55f; };
    return {
        {"1x1", 1, 1, stripes},         {"2x3", 2, 3, stripes},
        {"7x5", 7, 5, stripes},         {"33x17", 33, 17, stripes},
        {"319x181", 319, 181, stripes}, {"64x1001", 64, 1001, stripes},
        {"4096x8", 4096, 8, stripes},   {"1920x1080", 1920, 1080, stripes},
    };
}

// The look's test pattern and settings into the context's frame, drawn as the
// FFGL module draws an instance's first frame with a host's tempo; the rows
// come back top-down. Empty, with the reason, when the frame was not drawn.
std::vector<std::uint8_t> drawCase(OwnContextLook& own, const LookCase& c, std::string& reason) {
    const auto width = static_cast<std::uint32_t>(c.width);
    const auto height = static_cast<std::uint32_t>(c.height);
    if (!own.resize(width, height, reason)) {
        return {};
    }
    const std::vector<std::uint8_t> picture =
        host::flipRows(look::patternPixels(c.width, c.height), c.width, c.height);
    std::memcpy(own.input(), picture.data(), picture.size());

    const look::LookUniforms u = steadyLook(c);
    fx::EffectShell& shell = own.shell();
    for (std::size_t i = 0; i < u.p.values.size(); ++i) {
        shell.setValue(i, u.p.values[i]);
    }
    shell.setValue(static_cast<std::size_t>(shell.mixParam()), u.mix);
    shell.setValue(static_cast<std::size_t>(shell.personParam()),
                   fx::hostValueOf(fx::PersonMode::WholeFrame));
    const fx::FrameInfo frame{.width = c.width,
                              .height = c.height,
                              .time = 0.0,
                              .deltaTime = fx::kFirstFrameDelta,
                              .bpm = 120.0f,
                              .barPhase = 0.0f};
    const std::uint32_t* out = own.draw(frame, 0.0, reason);
    if (out == nullptr) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
    return {bytes, bytes + picture.size()};
}

// What the calling thread has current, WGL's way.
struct Current {
    HDC dc = nullptr;
    HGLRC context = nullptr;

    static Current now() { return {wglGetCurrentDC(), wglGetCurrentContext()}; }
    bool operator==(const Current&) const = default;
};

void PrintTo(const Current& current, std::ostream* out) {
    *out << "context " << current.context << " on device context " << current.dc;
}

// The real WGL context, made unreachable on demand: wglMakeCurrent failing
// as it does for a lost device.
class LosableContext final : public OwnContext {
public:
    LosableContext(std::unique_ptr<OwnContext> real, const bool& lost)
        : real_(std::move(real)), lost_(lost) {}

    static constexpr const char* kWhy = "wglMakeCurrent failed (error 2004)";

private:
    bool enter(std::string& why) override {
        if (lost_) {
            why = kWhy;
            return false;
        }
        scope_.emplace(*real_);
        if (!scope_->current()) {
            why = scope_->why();
            scope_.reset();
            return false;
        }
        return true;
    }
    void leave() override { scope_.reset(); }

    std::unique_ptr<OwnContext> real_;
    const bool& lost_;
    std::optional<OwnContext::Scope> scope_;
};

class OwnContextUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::GoldenFrames::recording()) {
            GTEST_SKIP() << "the look's own golden-frame test records these frames";
        }
        std::string error;
        hostContext_ = host::GlContext::create(error);
        ASSERT_NE(hostContext_, nullptr) << error;
        fingerprint_ = testsupport::rendererFingerprint(hostContext_->rendererText());
        std::printf("renderer: [%s]\n", fingerprint_.c_str());
    }

    testsupport::GoldenFrames golden(const std::string& group) const {
        return {QUILLO_LOOK_GOLDEN_TABLE, fingerprint_, group};
    }

    std::unique_ptr<host::GlContext> hostContext_;
    std::string fingerprint_;
};

TEST_F(OwnContextUnderWine, DrawsTheRecordedLookWhileTheHostsContextIsCurrent) {
    const Current hosts = Current::now();
    ASSERT_NE(hosts.context, nullptr);
    testsupport::GoldenFrames frames = golden("look/parameters/");
    ASSERT_TRUE(frames.knowsRenderer());

    OwnContextLook own;
    std::string reason;
    ASSERT_TRUE(own.start(reason)) << reason;
    EXPECT_EQ(Current::now(), hosts) << "making the context left it current";
    for (const LookCase& c : parameterCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> frame = drawCase(own, c, reason);
        ASSERT_FALSE(frame.empty()) << reason;
        EXPECT_TRUE(frames.check(c.name, frame, c.width, c.height));
        EXPECT_EQ(Current::now(), hosts) << "the host's context is not current again";
    }
    // The host's context still draws: a clear of its own read back.
    const host::HostFramebuffer target({.width = 4, .height = 4});
    ASSERT_TRUE(target.complete());
    target.clear(0.0f, 1.0f, 0.0f, 1.0f);
    const std::vector<std::uint8_t> cleared = target.read();
    EXPECT_EQ(std::vector<std::uint8_t>(cleared.begin(), cleared.begin() + 4),
              (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

TEST_F(OwnContextUnderWine, DrawsTheRecordedLookAtEverySizeOnAThreadWithNoContext) {
    testsupport::GoldenFrames frames = golden("look/sizes/");
    ASSERT_TRUE(frames.knowsRenderer());
    // OBS's graphics thread under Direct3D 11 has no GL context of its own.
    std::thread graphics([&] {
        ASSERT_FALSE(host::GlContext::anyCurrent());
        OwnContextLook own;
        std::string reason;
        ASSERT_TRUE(own.start(reason)) << reason;
        EXPECT_FALSE(host::GlContext::anyCurrent()) << "making the context left it current";
        for (const LookCase& c : sizeCases()) {
            SCOPED_TRACE(c.name);
            const std::vector<std::uint8_t> frame = drawCase(own, c, reason);
            ASSERT_FALSE(frame.empty()) << reason;
            EXPECT_TRUE(frames.check(c.name, frame, c.width, c.height));
            EXPECT_FALSE(host::GlContext::anyCurrent()) << "the context stayed current";
        }
    });
    graphics.join();
    EXPECT_TRUE(frames.finish());
}

// A context that cannot be had gives its one reason, word for word, which
// the filter logs before it passes the source through.
TEST_F(OwnContextUnderWine, AContextThatCannotBeHadGivesItsReason) {
    const Current hosts = Current::now();
    struct Case {
        const char* name;
        OwnContextLook::ContextMaker make;
        std::string reason;
    };
    static bool alwaysLost = true;
    const Case cases[] = {
        {"not made",
         [](std::string& reason) -> std::unique_ptr<OwnContext> {
             reason = "wglCreateContextAttribsARB(OpenGL 4.1 core) failed (error 2000)";
             return nullptr;
         },
         "wglCreateContextAttribsARB(OpenGL 4.1 core) failed (error 2000)"},
        {"made but never current",
         [](std::string& reason) -> std::unique_ptr<OwnContext> {
             std::unique_ptr<OwnContext> real = OwnContext::create(reason);
             return real == nullptr ? nullptr
                                    : std::make_unique<LosableContext>(std::move(real), alwaysLost);
         },
         LosableContext::kWhy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnContextLook own(c.make);
        std::string reason;
        EXPECT_FALSE(own.start(reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(own.resize(8, 8, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
        EXPECT_EQ(Current::now(), hosts);
    }
}

// A context lost between frames: the frame is refused with the context's
// reason and the host's context is current as before; once it is back, the
// next frame is the look again, at a new size too.
TEST_F(OwnContextUnderWine, ALostContextRefusesFramesWithItsReasonUntilItIsBack) {
    const Current hosts = Current::now();
    testsupport::GoldenFrames frames = golden("look/");
    ASSERT_TRUE(frames.knowsRenderer());
    bool lost = false;
    OwnContextLook own([&lost](std::string& reason) -> std::unique_ptr<OwnContext> {
        std::unique_ptr<OwnContext> real = OwnContext::create(reason);
        return real == nullptr ? nullptr : std::make_unique<LosableContext>(std::move(real), lost);
    });
    std::string reason;
    ASSERT_TRUE(own.start(reason)) << reason;
    const LookCase defaults = parameterCases().front();
    const LookCase larger = sizeCases()[4];

    lost = true;
    reason.clear();
    EXPECT_TRUE(drawCase(own, defaults, reason).empty());
    EXPECT_EQ(reason, LosableContext::kWhy);
    EXPECT_EQ(Current::now(), hosts);

    lost = false;
    std::vector<std::uint8_t> frame = drawCase(own, defaults, reason);
    ASSERT_FALSE(frame.empty()) << reason;
    EXPECT_TRUE(frames.check("parameters/defaults", frame, defaults.width, defaults.height));

    // Lost with a frame made: the draw itself is refused.
    lost = true;
    reason.clear();
    const fx::FrameInfo same{.width = defaults.width, .height = defaults.height};
    EXPECT_EQ(own.draw(same, 0.0, reason), nullptr);
    EXPECT_EQ(reason, LosableContext::kWhy);

    lost = false;
    frame = drawCase(own, larger, reason);
    ASSERT_FALSE(frame.empty()) << reason;
    EXPECT_TRUE(frames.check("sizes/" + larger.name, frame, larger.width, larger.height));
    EXPECT_EQ(Current::now(), hosts);
}

TEST_F(OwnContextUnderWine, AFrameOfAnotherSizeThanMadeIsRefused) {
    OwnContextLook own;
    std::string reason;
    ASSERT_TRUE(own.start(reason)) << reason;
    const fx::FrameInfo frame{.width = 16, .height = 9};
    EXPECT_EQ(own.draw(frame, 0.0, reason), nullptr);
    EXPECT_EQ(reason, "the frame is not of the size the module's own context was made for");
    ASSERT_TRUE(own.resize(16, 9, reason)) << reason;
    const fx::FrameInfo other{.width = 9, .height = 16};
    EXPECT_EQ(own.draw(other, 0.0, reason), nullptr);
    EXPECT_NE(own.draw(frame, 0.0, reason), nullptr) << reason;
}

} // namespace
} // namespace obswindows
