// Covers: fx/log.cpp.
#include "fx/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lines handed to the log callback are collected here through capture(), and each test compares
// them with what it logged. Lines logged on the test's own thread arrive during the call, while
// those from another thread wait in a bounded queue until the test's thread calls FlushLog(). The
// fixture makes that thread the host thread and empties both globals before each test, since they
// outlast any single one.
std::vector<std::string> received;
std::atomic<int> deliveredCount{0};

void capture(const char* line) {
    received.emplace_back(line);
    // Counted only after the line is stored, so a thread that sees the new count knows the line is
    // already in received.
    ++deliveredCount;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx::setLogCallback(capture);
        // Runs with capture set, so leftovers land in received; clearing it has to come
        // afterwards.
        fx::FlushLog(); // this thread is the host thread; drop leftovers
        received.clear();
        deliveredCount = 0;
    }
    void TearDown() override { fx::setLogCallback(nullptr); }

    // Joins before returning, so all that work logged is already queued when the test flushes.
    template <typename F> static void onWorker(F work) {
        std::thread worker(work);
        worker.join();
    }
};

TEST_F(LogTest, HostThreadLinesArriveAtOnceInOrder) {
    fx::Log("first %d", 1);
    fx::Log("%s: GL init failed", "Quillo Mosaic");
    fx::Log("fbo incomplete 0x%x (%dx%d fmt 0x%x)", 0x8cd6u, 64, 32, 0x8058u);
    EXPECT_EQ(received, (std::vector<std::string>{"first 1", "Quillo Mosaic: GL init failed",
                                                  "fbo incomplete 0x8cd6 (64x32 fmt 0x8058)"}));
}

TEST_F(LogTest, LongLinesAreCutTo2047Characters) {
    const std::string longText(3000, 'a');
    fx::Log("%s", longText.c_str());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], longText.substr(0, 2047));

    // The same limit on the queued path, where the line waits for the flush.
    onWorker([&] { fx::Log("%s", longText.c_str()); });
    fx::FlushLog();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].size(), 2047u);
}

TEST_F(LogTest, OtherThreadsQueueAtMost32LinesUntilTheNextFlush) {
    onWorker([] {
        for (int i = 0; i < 40; ++i) {
            fx::Log("worker %d", i);
        }
    });
    EXPECT_TRUE(received.empty()) << "nothing reaches the host off its thread";
    fx::FlushLog();
    ASSERT_EQ(received.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        // The oldest lines are kept: worker 0 to 31 arrive, and 32 to 39 found the queue full.
        EXPECT_EQ(received[static_cast<std::size_t>(i)], "worker " + std::to_string(i));
    }
    fx::FlushLog();
    EXPECT_EQ(received.size(), 32u) << "the other 8 are gone";
}

TEST_F(LogTest, QueuedLinesGoToTheCallbackSetWhenTheyAreFlushed) {
    fx::setLogCallback(nullptr);
    // Queued while no callback is set; the line must still be kept for the one set next.
    onWorker([] { fx::Log("analysis frame skipped (exception)"); });
    fx::setLogCallback(capture);
    fx::FlushLog();
    EXPECT_EQ(received, std::vector<std::string>{"analysis frame skipped (exception)"});
}

TEST_F(LogTest, WithoutACallbackEachFlushEmptiesTheQueue) {
    fx::setLogCallback(nullptr);
    // 40 lines overfill the 32 places, so "after" below can only arrive if the flush without a
    // callback really emptied the queue.
    onWorker([] {
        for (int i = 0; i < 40; ++i) {
            fx::Log("lost %d", i);
        }
    });
    // Logged on the host thread, this must be dropped rather than kept for the callback set later.
    fx::Log("also lost");
    fx::FlushLog();
    fx::setLogCallback(capture);
    fx::FlushLog();
    EXPECT_TRUE(received.empty());
    onWorker([] { fx::Log("after"); });
    fx::FlushLog();
    EXPECT_EQ(received, std::vector<std::string>{"after"}) << "the queue has room again";
}

TEST_F(LogTest, NoLineIsLostWhileFlushesRaceWithTheWriter) {
    // The writer waits for each line to be delivered before the next, so the
    // queue never overflows; every line must arrive despite the races between
    // queueing and flushing.
    constexpr int kLines = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            fx::Log("line %d", i);
            while (deliveredCount.load() <= i) {
                std::this_thread::yield();
            }
        }
        // Set only after the last line was delivered, so the loop below needs no final flush.
        done = true;
    });
    while (!done.load()) {
        fx::FlushLog();
    }
    writer.join();
    // The flushes ran on this thread, so received was filled here and needs no lock.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(received.back(), "line 1999");
}

} // namespace
