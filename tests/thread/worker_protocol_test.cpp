// Covers: fx/subject/subject_worker.cpp.
// The mailbox between the host thread and the analysis worker, driven
// directly (no GL): offers, stops in every worker state, failed frames.
#include "fx/log.h"
#include "fx/subject/subject.h"
#include "subject_test_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Access = fx::SubjectTestAccess;

// Plays the host's side of the worker's mailbox: a test starts the worker through Access, offers
// frames and polls the flags until nothing is waiting or in progress. The Hook is called during a
// frame's analysis, where it can count the frame, hold it or make it throw, so a test chooses the
// state in which stop() or the next offer arrives. Polling has a 120 second limit, so a condition
// that never comes true fails the test instead of hanging it. Log lines gather in one list for the
// whole process, emptied before a test's body runs.
template <typename Condition> bool waitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool idle(fx::Subject& s) {
    const Access::Flags f = Access::flags(s);
    return !f.pending && !f.busy;
}

// Counts analysed frames; can hold the worker inside a frame or make it throw.
struct Hook {
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    int throwsLeft = 0;
    bool outOfMemory = false; // throw std::bad_alloc instead
    bool hold = false;

    static void call(void* context) {
        auto* self = static_cast<Hook*>(context);
        std::unique_lock<std::mutex> guard(self->lock);
        // Counted before the hold, so count() reaching 1 tells a test that the worker is inside
        // the frame, not merely about to take it.
        ++self->entered;
        self->changed.notify_all();
        // The wait gives up the lock while it blocks, which lets count() and release() in. With
        // hold false it passes straight through.
        self->changed.wait(guard, [self] { return !self->hold; });
        if (self->throwsLeft > 0) {
            // Used up before the throw, so exactly this many frames fail and the following ones
            // succeed. The guard unlocks as the exception leaves.
            --self->throwsLeft;
            if (self->outOfMemory) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("injected");
        }
    }
    int count() {
        std::lock_guard<std::mutex> guard(lock);
        return entered;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
};

// Global because the log callback is a plain function with no context argument to carry a fixture.
std::vector<std::string> lines;
void capture(const char* line) {
    lines.emplace_back(line);
}

class WorkerProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        // The failure line is logged once per process; without this, only the first test with a
        // failing frame would see it.
        Access::forgetReportedFailure();
        subject.setAnalysisHook(&Hook::call, &hook);
        fx::setLogCallback(capture);
        // Flushed before the clear, so that lines still queued from earlier tests are delivered
        // and thrown away here.
        fx::FlushLog();
        lines.clear();
    }
    void TearDown() override {
        // The release must come before stop(), which waits for the frame in progress and would
        // never return while the hook holds it.
        hook.release();
        subject.stop();
        fx::setLogCallback(nullptr);
    }

    // Declared before the hook and so destroyed after it: TearDown has to stop the worker while
    // the hook it calls still exists.
    fx::Subject subject;
    Hook hook;
};

TEST_F(WorkerProtocol, StopWithoutAThreadOnlyResetsTheFlags) {
    Access::setPending(subject);
    subject.stop();
    const Access::Flags f = Access::flags(subject);
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(f.busy);
    EXPECT_FALSE(f.stop);
    EXPECT_FALSE(subject.workerRunning());
}

TEST_F(WorkerProtocol, AnOfferedFrameIsAnalysedAndPublished) {
    Access::startWorker(subject);
    ASSERT_TRUE(Access::offer(subject));
    // Waiting for the result alone is not enough: the next offer is refused unless the worker is
    // idle too.
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 1 && idle(subject); }));
    EXPECT_EQ(hook.count(), 1);
    EXPECT_EQ(Access::flags(subject).maskSize, 256u * 144u);
    ASSERT_TRUE(Access::offer(subject, 256, 256)) << "square frames use the other network";
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 2 && idle(subject); }));
    EXPECT_EQ(Access::flags(subject).maskSize, 256u * 256u);
}

TEST_F(WorkerProtocol, AFrameIsOnlyOfferedToAnIdleWorker) {
    hook.hold = true;
    Access::startWorker(subject);
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return hook.count() == 1; }));
    EXPECT_TRUE(Access::flags(subject).busy);
    EXPECT_FALSE(Access::offer(subject)) << "busy: the frame is dropped";
    hook.release();
    ASSERT_TRUE(waitFor([&] { return idle(subject); }));
    EXPECT_TRUE(Access::offer(subject));
}

TEST_F(WorkerProtocol, StopWhileAFrameIsPendingNeverAnalysesIt) {
    Access::startWorker(subject);
    // The stop request comes along with the frame. A plain offer followed by stop() would leave
    // the worker time to take the frame first.
    Access::offerWithStopRequest(subject);
    subject.stop();
    EXPECT_EQ(hook.count(), 0);
    const Access::Flags f = Access::flags(subject);
    EXPECT_EQ(f.results, 0u);
    EXPECT_FALSE(f.pending) << "the frame is forgotten";
    EXPECT_FALSE(subject.workerRunning());
}

TEST_F(WorkerProtocol, StopWhileBusyReturnsAfterThePublication) {
    hook.hold = true;
    Access::startWorker(subject);
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return hook.count() == 1; }));

    std::atomic<bool> stopped{false};
    std::thread host([&] {
        subject.stop();
        stopped = true;
    });
    // Gives stop() time to return too early. A host thread that is slow to start cannot make the
    // next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load()) << "nothing interrupts a frame in progress";
    hook.release();
    host.join();
    EXPECT_EQ(Access::flags(subject).results, 1u) << "the frame was finished and published";
    EXPECT_FALSE(subject.workerRunning());

    // The next start is a fresh worker that analyses again.
    Access::startWorker(subject);
    // The result count carries on over the restart, from 1 to 2.
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 2; }));
}

TEST_F(WorkerProtocol, AFailedFrameIsSkippedReportedOnceAndTheNextIsAnalysed) {
    hook.throwsLeft = 2;
    Access::startWorker(subject);
    for (int failing = 0; failing < 2; ++failing) {
        ASSERT_TRUE(Access::offer(subject));
        // A failed frame adds no result, so the hook's count shows that it was tried: 1 in the
        // first round, 2 in the second.
        ASSERT_TRUE(waitFor([&] { return hook.count() == failing + 1 && idle(subject); }));
        EXPECT_EQ(Access::flags(subject).results, 0u) << "nothing is published for it";
        fx::FlushLog();
    }
    EXPECT_EQ(lines, std::vector<std::string>{"analysis frame skipped (exception)"})
        << "reported once per process";
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 1 && idle(subject); }));
}

TEST_F(WorkerProtocol, RunningOutOfMemoryInTheAnalysisSkipsTheFrame) {
    hook.throwsLeft = 1;
    hook.outOfMemory = true;
    Access::startWorker(subject);
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return hook.count() == 1 && idle(subject); }));
    fx::FlushLog();
    EXPECT_EQ(lines, std::vector<std::string>{"analysis frame skipped (exception)"});
    EXPECT_EQ(Access::flags(subject).results, 0u);
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 1; }));
}

TEST_F(WorkerProtocol, AFrameThatDoesNotFitTheNetworkIsAbandoned) {
    Access::startWorker(subject);
    // Neither 256x144 nor 256x256. The offer is still accepted and the hook still runs; only the
    // publication is missing.
    ASSERT_TRUE(Access::offer(subject, 100, 100));
    ASSERT_TRUE(waitFor([&] { return hook.count() == 1 && idle(subject); }));
    EXPECT_EQ(Access::flags(subject).results, 0u);
    ASSERT_TRUE(Access::offer(subject));
    ASSERT_TRUE(waitFor([&] { return Access::flags(subject).results == 1; }));
}

} // namespace
