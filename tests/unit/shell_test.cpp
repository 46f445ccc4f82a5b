// Covers: plugin/effect_shell.cpp, plugin/fx_plugin_frame.cpp, ffgl/frame_clock.cpp,
//   effects/mosaic/mosaic.cpp (the beat count).
// The shell driven directly: frame clock, bypass, resume, tempo.
#include "effects/mosaic/mosaic.h"
#include "ffgl/frame_clock.h"
#include "ffgl/param_codes.h"
#include "fx/gl/gl.h"
#include "fx/gl/render_target.h"
#include "gl_fixture.h"
#include "plugin/fx_plugin.h"
#include "recording_look.h"

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Drives the plugin frame by frame on a clock set by hand and checks what reaches the look.
// frameAt moves this shared time and calls processFrame, the shell turns it into time, delta and
// bar phase, and the recording look keeps a copy of each frame it is asked to render. The fixture
// installs the clock before it builds the plugin, then sets the parameters and the GL objects, and
// takes all of it down again. Further tests feed bar phases to a Mosaic to check its beat count,
// and run two shells of different looks in one process.
std::int64_t fakeNow = 0;
std::int64_t fakeClock() {
    return fakeNow;
}

// Clock values are nanoseconds, and this is one millisecond of them.
constexpr std::int64_t kMs = 1000000;

class ShellTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        fx::setClockSourceForTesting(fakeClock);
        // Static, so that it outlives the fixture: the first test starts at 1000 s, the second at
        // 2000 s. Offsets within a test must stay below 1000 s, or the next test would begin
        // before this one's last frame.
        static std::int64_t nextBase = 1000 * 1000 * kMs;
        base = nextBase;
        nextBase += 1000 * 1000 * kMs;
        plugin = std::make_unique<FxPlugin>(kRecordingDesc);
        // Read straight after the plugin is built, since any look made later takes its place in
        // latest.
        look = RecordingLook::latest;
        ASSERT_NE(look, nullptr);
        // Sends a value for each parameter before GL starts, so a test begins from the defaults
        // and changes only what it is about.
        for (ffgl::FFUInt32 i = 0; i < plugin->numParameters(); ++i) {
            ASSERT_EQ(plugin->setParameter(i, ffgl::hostDefault(*plugin->paramDesc(i))),
                      ffgl::kSuccess);
        }
        const ffgl::FFGLViewportStruct viewport{0, 0, 16, 8};
        ASSERT_EQ(plugin->initGL(&viewport), ffgl::kSuccess);
        ASSERT_TRUE(input.create({.width = 12, .height = 8, .internalFormat = GL_RGBA8}));
        ASSERT_TRUE(
            output.create({.width = 16, .height = 8, .internalFormat = GL_RGBA8, .nearest = true}));
        // The image fills 12 of 16 columns and 6 of 8 rows of the described texture, which gives
        // maxU and maxV of 0.75.
        record = {12, 6, 16, 8, input.id};
        records[0] = &record;
        // The call structure points at fixture members, so they must live as long as frames are
        // sent. One structure serves all the frames of a test.
        process = {1, records, output.fbo};
    }
    void TearDown() override {
        EXPECT_EQ(plugin->releaseGL(), ffgl::kSuccess);
        plugin.reset();
        input.release();
        output.release();
        // Put back only once the plugin is gone, so that it never sees the time jump from the fake
        // clock to the real one.
        fx::setClockSourceForTesting(nullptr);
    }

    // Times are offsets from a base later than any earlier test's clock, as
    // the process-wide clock never runs backwards across instances.
    ffgl::FFUInt32 frameAt(std::int64_t nanoseconds) {
        fakeNow = base + nanoseconds;
        return plugin->processFrame(&process);
    }

    std::int64_t base = 0;
    std::unique_ptr<FxPlugin> plugin;
    RecordingLook* look = nullptr;
    fx::Texture input;
    fx::RenderTarget output;
    ffgl::FFGLTextureStruct record{};
    ffgl::FFGLTextureStruct* records[1] = {};
    ffgl::ProcessOpenGLStruct process{};
};

// Two references are in play: delta runs from the previous frame and is held between 0 and 0.25 s,
// while time runs from an origin that moves when a gap exceeds one second.
TEST_F(ShellTest, FrameClock) {
    const std::int64_t start = 5000 * kMs;
    struct Step {
        std::int64_t at;
        double time;
        double delta;
    };
    // The gap to 2040 ms is 1.5 s, so the origin moves there while delta stays capped. The step
    // back to 2000 ms then reads -0.04 s, and 2100 ms gives a time of 0.06 s from the origin but a
    // delta of 0.1 s from the frame before.
    const Step steps[] = {
        {start, 0.0, 1.0 / 60.0},         // first frame
        {start + 40 * kMs, 0.04, 0.04},   // ordinary step
        {start + 540 * kMs, 0.54, 0.25},  // long step: delta capped
        {start + 2040 * kMs, 0.0, 0.25},  // over a second: time restarts
        {start + 2040 * kMs, 0.0, 0.0},   // no step
        {start + 2000 * kMs, -0.04, 0.0}, // backwards
        {start + 2100 * kMs, 0.06, 0.1},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(frameAt(s.at), ffgl::kSuccess);
        // The reference points into the look's vector and holds only until the next frame is
        // recorded, so it is taken anew at each step.
        const fx::FrameInfo& frame = look->frames.back();
        EXPECT_NEAR(frame.time, s.time, 1e-9) << s.at;
        EXPECT_NEAR(frame.deltaTime, s.delta, 1e-9) << s.at;
    }
    ASSERT_EQ(look->frames.size(), std::size(steps));
    for (std::size_t i = 0; i < look->frames.size(); ++i) {
        // The frame number keeps counting through the restart of the time.
        EXPECT_EQ(look->frames[i].frame, static_cast<std::int64_t>(i));
    }
}

TEST_F(ShellTest, AFrameWithAnEmptyViewportStillMovesTheClock) {
    ASSERT_EQ(frameAt(1000 * kMs), ffgl::kSuccess);
    const ffgl::FFGLViewportStruct empty{0, 0, 0, 8};
    plugin->resize(&empty);
    // The clock has to be read before the viewport is refused. Otherwise the next frame would see
    // a gap of 2.04 s and report a delta of 0.25 and a time of 0.
    EXPECT_EQ(frameAt(3000 * kMs), ffgl::kFail);
    const ffgl::FFGLViewportStruct back{0, 0, 16, 8};
    plugin->resize(&back);
    ASSERT_EQ(frameAt(3040 * kMs), ffgl::kSuccess);
    const fx::FrameInfo& frame = look->frames.back();
    EXPECT_EQ(frame.frame, 1) << "only frames that drew are counted";
    EXPECT_NEAR(frame.deltaTime, 0.04, 1e-9) << "measured from the refused frame";
    EXPECT_NEAR(frame.time, 0.04, 1e-9) << "the 2 s gap restarted the time at the refused frame";
}

TEST_F(ShellTest, TheFrameRecordCarriesInputTempoAndParameters) {
    // A phase of 3.25 bars keeps only its fraction, 0.25.
    plugin->setTempo(128.0f, 3.25f);
    ASSERT_EQ(frameAt(10 * kMs), ffgl::kSuccess);
    const fx::FrameInfo& frame = look->frames.back();
    EXPECT_EQ(frame.width, 16);
    EXPECT_EQ(frame.height, 8);
    EXPECT_EQ(frame.maxU, 0.75f);
    EXPECT_EQ(frame.maxV, 0.75f);
    EXPECT_EQ(frame.inputTexture, input.id);
    EXPECT_EQ(frame.hostFramebuffer, output.fbo);
    EXPECT_EQ(frame.bpm, 128.0f);
    EXPECT_EQ(frame.barPhase, 0.25f);
    EXPECT_TRUE(frame.maskIsPerson) << "\"Person\" is Auto";
    EXPECT_EQ(frame.maskTexture, plugin->analysis().maskTexture());
    EXPECT_EQ(look->analysisQuestions, 1);
    ASSERT_NE(frame.analysis, nullptr);
    EXPECT_FALSE(frame.analysis->hasPerson);
    EXPECT_EQ(frame.mix, 1.0f);
    EXPECT_EQ(frame.params[1], 1.0f) << "the option default";
}

TEST_F(ShellTest, BypassAtTheThresholdAndOneResumeAfterIt) {
    const ffgl::FFUInt32 mix = static_cast<ffgl::FFUInt32>(plugin->mixParam());
    // The threshold itself still counts as bypass.
    ASSERT_EQ(plugin->setParameter(mix, 0.002f), ffgl::kSuccess);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(frameAt((i + 1) * 10 * kMs), ffgl::kSuccess);
    }
    EXPECT_TRUE(look->frames.empty()) << "bypassed frames never reach the look";
    EXPECT_EQ(plugin->framesRendered(), 3) << "but they are frames";

    // The next float above the threshold is enough to draw. Two frames follow, to show that
    // onResume comes with the first one only.
    ASSERT_EQ(plugin->setParameter(mix, std::nextafter(0.002f, 1.0f)), ffgl::kSuccess);
    ASSERT_EQ(frameAt(40 * kMs), ffgl::kSuccess);
    ASSERT_EQ(frameAt(50 * kMs), ffgl::kSuccess);
    EXPECT_EQ(look->frames.size(), 2u);
    EXPECT_EQ(look->resumes, 1);

    // A second bypass arms the resume again, which brings the count to two.
    ASSERT_EQ(plugin->setParameter(mix, 0.0f), ffgl::kSuccess);
    ASSERT_EQ(frameAt(60 * kMs), ffgl::kSuccess);
    ASSERT_EQ(plugin->setParameter(mix, 1.0f), ffgl::kSuccess);
    ASSERT_EQ(frameAt(70 * kMs), ffgl::kSuccess);
    EXPECT_EQ(look->resumes, 2);
}

TEST_F(ShellTest, Tempo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float bpm;
        float phase;
        float wantBpm;
        float wantPhase;
    };
    // The rows depend on their order, since a refused value keeps the one before it. Tempos of 0,
    // 1000, NaN and -inf all leave 128 standing, while 999 is taken. A phase of -0.25 wraps to
    // 0.75, and 1000000 is refused and leaves 0.5. For -1e-9 the wrapped value rounds to 1.0 as a
    // float, which must come out as 0 to stay below one.
    const Case cases[] = {
        {128.0f, 3.25f, 128.0f, 0.25f},   {0.0f, -0.25f, 128.0f, 0.75f},
        {1000.0f, 0.5f, 128.0f, 0.5f},    {nan, nan, 128.0f, 0.5f},
        {-inf, inf, 128.0f, 0.5f},        {999.0f, 1000000.0f, 999.0f, 0.5f},
        {60.0f, -999999.5f, 60.0f, 0.5f}, {90.0f, -1e-9f, 90.0f, 0.0f},
    };
    for (const Case& c : cases) {
        plugin->setTempo(c.bpm, c.phase);
        EXPECT_EQ(plugin->tempo(), c.wantBpm) << c.bpm << ", " << c.phase;
        EXPECT_EQ(plugin->phase(), c.wantPhase) << c.bpm << ", " << c.phase;
    }
}

// The beats a Mosaic counts from the bar phases of the recorded frames.
std::vector<std::int64_t> beatsOf(const std::vector<fx::FrameInfo>& frames) {
    // A new Mosaic for each call, so the count starts with the first frame passed in.
    Mosaic mosaic(mosaic::kMosaicDesc);
    std::vector<std::int64_t> beats;
    for (const fx::FrameInfo& frame : frames) {
        mosaic.onFrame(&frame);
        // Only changes are kept, so the list shows the order of the beats, and a skipped or
        // repeated beat would stand out.
        if (beats.empty() || beats.back() != mosaic.currentBeat()) {
            beats.push_back(mosaic.currentBeat());
        }
    }
    return beats;
}

// Hosts that never send code 38 still get "Beat Flip": the instance's own
// clock runs the bar at 120 bpm until the host's tempo arrives.
TEST_F(ShellTest, WithoutAHostTempoTheBeatRunsAt120Bpm) {
    // 3.2 s at 60 frames a second: a beat every half second.
    for (int i = 0; i <= 192; ++i) {
        // Multiplying before dividing keeps each frame within a nanosecond of its place, with no
        // error building up. Frame 192 falls on 3200 ms.
        ASSERT_EQ(frameAt(i * 1000 * kMs / 60), ffgl::kSuccess);
    }
    // A beat of 0.5 s fits 6.4 times into 3.2 s, so the last one reached is beat 6.
    EXPECT_EQ(beatsOf(look->frames), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(look->frames[60].barPhase, 0.5f, 1e-6f) << "one second is half a bar";
    EXPECT_EQ(look->frames.back().bpm, 120.0f);
}

struct HostTempo {
    const char* name;
    float bpm;
    float phase;
};

// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const HostTempo& c, std::ostream* out) {
    *out << c.name;
}

class FirstHostTempo : public ShellTest, public ::testing::WithParamInterface<HostTempo> {};

// From the first code 38 on the host's beat rules, as it did before; one
// sent once and never again keeps its tempo and phase.
TEST_P(FirstHostTempo, RulesFromThenOn) {
    const HostTempo& c = GetParam();
    // One frame before the host's tempo lets the instance's own clock begin, so the test covers
    // the handover too.
    ASSERT_EQ(frameAt(0), ffgl::kSuccess);
    plugin->setTempo(c.bpm, c.phase);
    for (int i = 1; i <= 120; ++i) {
        ASSERT_EQ(frameAt(i * 1000 * kMs / 60), ffgl::kSuccess);
        // The 120 frames last two seconds, a whole bar at 120 bpm. If the own clock still ran, the
        // phase would move away from the one sent.
        ASSERT_EQ(look->frames.back().barPhase, c.phase) << "frame " << i;
    }
    // An infinite tempo is not taken over, so the bpm stays at 120 although the phase sent with it
    // is.
    EXPECT_EQ(look->frames.back().bpm, std::isfinite(c.bpm) ? c.bpm : 120.0f);
    // The first frame is left out because it was drawn before the host's phase came. With 0.3,
    // beat 1, it would add a beat of its own.
    EXPECT_EQ(beatsOf({look->frames.begin() + 1, look->frames.end()}).size(), 1u);
}

// A beat detector not locked on yet sends an infinite tempo: the host rules
// all the same, with the phase it sent.
INSTANTIATE_TEST_SUITE_P(Hosts, FirstHostTempo,
                         ::testing::Values(HostTempo{"ATempo", 128.0f, 0.3f},
                                           HostTempo{"AnUnlockedBeatDetector",
                                                     std::numeric_limits<float>::infinity(), 0.0f}),
                         [](const ::testing::TestParamInfo<HostTempo>& param) {
                             // These become part of the test names, so each must be unique and
                             // made of letters, digits or underscores.
                             return std::string(param.param.name);
                         });

TEST_F(ShellTest, WholeFrameStillAsksTheAnalysisButMarksNoPerson) {
    const auto person = static_cast<ffgl::FFUInt32>(plugin->personParam());
    // A host sending a fractional value: 2.5 rounds away from zero to 3.
    for (float value : {3.0f, 2.5f}) {
        ASSERT_EQ(plugin->setParameter(person, value), ffgl::kSuccess);
        // This puts the frames at 300 ms and then 250 ms. The step back is harmless here, as only
        // the mask choice and the count of questions are checked.
        ASSERT_EQ(frameAt(static_cast<std::int64_t>(value * 100) * kMs), ffgl::kSuccess);
        const fx::FrameInfo& frame = look->frames.back();
        EXPECT_FALSE(frame.maskIsPerson) << value;
        EXPECT_EQ(frame.maskTexture, plugin->analysis().maskTexture());
    }
    EXPECT_EQ(look->analysisQuestions, 2);
    ASSERT_EQ(plugin->setParameter(person, 2.4f), ffgl::kSuccess);
    ASSERT_EQ(frameAt(400 * kMs), ffgl::kSuccess);
    EXPECT_TRUE(look->frames.back().maskIsPerson) << "2.4 is Input Alpha";
}

TEST_F(ShellTest, ReleaseTwiceAndInitialiseAgain) {
    EXPECT_EQ(plugin->releaseGL(), ffgl::kSuccess);
    EXPECT_EQ(plugin->releaseGL(), ffgl::kSuccess);
    EXPECT_EQ(frameAt(10 * kMs), ffgl::kFail) << "no frames without GPU objects";
    const ffgl::FFGLViewportStruct viewport{0, 0, 16, 8};
    // The same plugin must come up again after a double release. TearDown then releases it a third
    // time and expects success.
    ASSERT_EQ(plugin->initGL(&viewport), ffgl::kSuccess);
    EXPECT_EQ(frameAt(20 * kMs), ffgl::kSuccess);
}

TEST(MosaicBeats, CountsFourBeatsToTheBarFromThePhase) {
    Mosaic mosaic(mosaic::kMosaicDesc);
    fx::FrameInfo frame;
    // Beats are four times the phase, rounded down, plus four for each bar passed. The falls from
    // 0.9 to 0.1 and from 0.99 to 0 count as a new bar. The smaller ones, such as 0.7 to 0.3, only
    // step back within the bar, from beat 6 to 5.
    const struct {
        float phase;
        std::int64_t beat;
    } steps[] = {{0.0f, 0}, {0.3f, 1}, {0.6f, 2}, {0.9f, 3},  {0.1f, 4}, {0.05f, 4},
                 {0.7f, 6}, {0.3f, 5}, {0.0f, 4}, {0.99f, 7}, {0.0f, 8}};
    for (const auto& s : steps) {
        frame.barPhase = s.phase;
        mosaic.onFrame(&frame);
        EXPECT_EQ(mosaic.currentBeat(), s.beat) << "phase " << s.phase;
    }
}

} // namespace

namespace {

// The smallest look with something to measure: its shader ignores the input and fills the picture
// with green at the strength of its first parameter.
class FlatLook : public fx::PassEffect {
public:
    explicit FlatLook(const fx::EffectDesc& desc) : PassEffect(desc) {
        body = "\nvec4 effect( vec2 uv ) { return vec4( 0.0, uP[0], 0.0, 1.0 ); }\n";
    }
};

// Declared ahead because the two need each other: the description holds this function's address,
// and the function passes the description to the look.
fx::Effect* makeFlatLook();

constexpr fx::ParamDesc kFlatParams[] = {{.name = "Green", .defaultValue = 1.0f}};
constexpr fx::EffectDesc kFlatDesc{"Flt1",      "Flat Look", "One colour", 0,
                                   kFlatParams, 1,           &makeFlatLook};

fx::Effect* makeFlatLook() {
    return new FlatLook(kFlatDesc);
}

// The shell is handed its look: shells of different looks live side by side
// in one process, each with its own parameters, analysis and pictures.
TEST_F(GlTest, ShellsOfDifferentLooksLiveSideBySide) {
    fx::EffectShell flat(kFlatDesc);
    fx::EffectShell wall(mosaic::kMosaicDesc);
    std::vector<std::string> flatNames;
    for (const fx::ParamDesc& desc : flat.params()) {
        flatNames.emplace_back(desc.name);
    }
    // The look declares only Green, and the shell adds Mix after it.
    EXPECT_EQ(flatNames, (std::vector<std::string>{"Green", "Mix"})) << "no analysis, no Person";
    EXPECT_EQ(flat.personParam(), -1);
    EXPECT_EQ(wall.params().size(), 13u);
    EXPECT_EQ(wall.mixParam(), 10);

    ASSERT_TRUE(flat.initGL());
    ASSERT_TRUE(wall.initGL());
    fx::Texture input;
    fx::RenderTarget flatOut;
    fx::RenderTarget wallOut;
    ASSERT_TRUE(input.create({.width = 8, .height = 8, .internalFormat = GL_RGBA8}));
    ASSERT_TRUE(flatOut.create({.width = 8, .height = 8, .internalFormat = GL_RGBA8}));
    ASSERT_TRUE(wallOut.create({.width = 8, .height = 8, .internalFormat = GL_RGBA8}));
    // Both shells are initialised before either draws, and the flat picture is read only after the
    // wall has drawn, so a draw into the wrong target would show.
    for (auto [shell, target] : {std::pair{&flat, &flatOut}, std::pair{&wall, &wallOut}}) {
        shell->render({.width = 8,
                       .height = 8,
                       .deltaTime = 1.0 / 60.0,
                       .inputTexture = input.id,
                       .hostFramebuffer = target->fbo},
                      {});
    }
    std::uint8_t pixel[4] = {};
    glBindFramebuffer(GL_FRAMEBUFFER, flatOut.fbo);
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Green defaults to 1.0, which an 8-bit channel stores as 255. No parameter is set in this
    // test, so the value comes from the description.
    EXPECT_EQ(pixel[1], 255) << "the flat look's own parameter";
    EXPECT_EQ(flat.framesRendered(), 1);
    EXPECT_EQ(wall.framesRendered(), 1);
    EXPECT_FALSE(flat.analysis().workerRunning()) << "a look without analysis starts no worker";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The GL objects are released by hand while the context is still there, before the shells go
    // out of scope.
    flat.releaseGL();
    wall.releaseGL();
    input.release();
    flatOut.release();
    wallOut.release();
}

} // namespace
