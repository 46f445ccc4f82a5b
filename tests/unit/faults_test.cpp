// Covers: fx/fault_injection.cpp, fx/subject/subject_gpu.cpp, fx/subject/subject_worker.cpp.
// Rare failures forced on purpose: the stage keeps drawing, reports as it
// should, and recovers when the fault goes away.
#include "fx/fault_injection.h"
#include "plugin_log.h"
#include "subject_fixture.h"

namespace {

using subjecttest::alphaRamp;
using subjecttest::PersonMode;
using subjecttest::SubjectTest;

// Sets a fault, draws frames through the fixture, and checks the counters, the log and the mask,
// then that work resumes once the fault is gone. The thread and render target faults are counts
// that failures use up, so recovery needs no reset; the stuck fences are a switch that the test
// turns off itself.
class Faults : public SubjectTest {
protected:
    PluginLog pluginLog;

    void SetUp() override {
        SubjectTest::SetUp();
        pluginLog.start();
        makeInput(8, 8, alphaRamp(8, 8));
    }
    void TearDown() override {
        // These settings are global: left over from a test that ended early, they would make
        // thread starts or target creations fail in later tests.
        fx::faults::threadStarts = 0;
        fx::faults::renderTargets = 0;
        fx::faults::fencesStuck = false;
        pluginLog.stop();
        SubjectTest::TearDown();
    }
};

TEST_F(Faults, AWorkerThatCannotStartIsTriedAgainEveryFrame) {
    // One start fails in each of the three frames and logs its line; the start after them
    // succeeds, and the line count stays at 3.
    fx::faults::threadStarts = 3;
    for (int i = 0; i < 3; ++i) {
        clock += 1.0 / 30.0;
        frame(64, 36, PersonMode::AIPerson, clock);
        fx::FlushLog();
        EXPECT_FALSE(subject.workerRunning());
        EXPECT_NE(subject.maskTexture(), 0u) << "the stage still renders a mask";
    }
    EXPECT_EQ(pluginLog.lines(), std::vector<std::string>(3, "cannot start analysis thread"));
    // The frame handed over meanwhile waits for the worker; then results flow.
    ASSERT_TRUE(
        pumpUntil(64, 36, PersonMode::AIPerson, [&] { return subject.stats().taken >= 1; }));
    EXPECT_TRUE(subject.workerRunning());
    EXPECT_EQ(pluginLog.lines().size(), 3u);
}

TEST_F(Faults, FencesThatNeverSignalHoldTheirSlotsAndNothingWaits) {
    fx::faults::fencesStuck = true;
    // Far more frames than slots: submissions stop at 3, and with no fence signalled none of those
    // images can be offered to the worker.
    for (int i = 0; i < 12; ++i) {
        clock += 1.0 / 30.0;
        frame(64, 36, PersonMode::AIPerson, clock);
    }
    EXPECT_EQ(subject.stats().submitted, 3u) << "three slots in flight, then none free";
    EXPECT_EQ(subject.stats().offered, 0u);
    fx::faults::fencesStuck = false;
    ASSERT_TRUE(
        pumpUntil(64, 36, PersonMode::AIPerson, [&] { return subject.stats().taken >= 1; }));
    EXPECT_GE(subject.stats().offered, 1u);
}

TEST_F(Faults, AMaskTargetThatCannotBeMadeFallsBackToWhiteForOneFrame) {
    frame(64, 36, PersonMode::InputAlpha, clock);
    // Set only after the 64x36 frame has its target, so the failure hits the creation forced by
    // the larger size. That one failure spends it, and the third frame gets its 128 wide mask.
    fx::faults::renderTargets = 1;
    frame(128, 72, PersonMode::InputAlpha, clock); // a new size needs a new target
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), host.fbo) << "the host's framebuffer is bound again";
    int w = 0;
    int h = 0;
    readMask(subject.maskTexture(), &w, &h);
    EXPECT_EQ(w, 1) << "the 1 x 1 white mask";
    frame(128, 72, PersonMode::InputAlpha, clock);
    readMask(subject.maskTexture(), &w, &h);
    EXPECT_EQ(w, 128) << "made again on the next frame";
}

TEST_F(Faults, AnAnalysisImageThatCannotBeMadeSkipsOnlyThatSubmission) {
    fx::faults::renderTargets = 1; // the first creation is the analysis image's
    frame(64, 36, PersonMode::AIPerson, clock);
    EXPECT_EQ(subject.stats().submitted, 0u);
    clock += 1.0;
    // The fault is spent by now, so this frame's image is made and submitted.
    frame(64, 36, PersonMode::AIPerson, clock);
    EXPECT_EQ(subject.stats().submitted, 1u);
}

} // namespace
