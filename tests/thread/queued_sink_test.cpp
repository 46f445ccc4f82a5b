// Covers: host/render/output/queued_sink.cpp (quillo-render's writer thread).
// The queue between a file run's render loop and its writer: every frame
// reaches the sink in order with the bytes it had when it was queued while
// the caller reuses a ring of depth + 1 buffers; a failed write of the sink
// stops the run with the sink's own error and finishes nothing; a queue
// dropped mid-run (an interrupted run) leaves its sink unfinished and no
// write running; Ctrl-C, SIGTERM and SIGHUP stay with the render's thread.
#include "host/render/output/queued_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;
constexpr std::size_t kFrameBytes = kWidth * kHeight * 4;

// A frame whose every byte is its number.
FrameRows stamped(std::vector<std::uint8_t>& buffer, int number) {
    buffer.assign(kFrameBytes, static_cast<std::uint8_t>(number));
    return {.top = buffer.data(), .stride = kWidth * 4, .width = kWidth, .height = kHeight};
}

// Records the stamp of each frame it is given; can fail one, or hold its
// first write until released.
class RecordingSink : public FrameSink {
public:
    int failAt = -1;
    bool holdFirst = false;

    bool write(const FrameRows& rows, std::string& error) override {
        ++active;
        const int number = rows.top[0];
        bool whole = true;
        for (int y = 0; y < rows.height; ++y) {
            for (int x = 0; x < rows.width * 4; ++x) {
                whole = whole && rows.row(y)[x] == number;
            }
        }
        if (holdFirst && written.empty()) {
            std::unique_lock lock(gateMutex);
            holding = true;
            gate.notify_all();
            gate.wait(lock, [this] { return released; });
        }
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        interruptsBlocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                            sigismember(&mask, SIGHUP) == 1;
        written.push_back(whole ? number : -1);
        --active;
        if (number == failAt) {
            error = "cannot encode out.mp4: Invalid argument";
            return false;
        }
        return true;
    }
    bool finish(std::string& /*error*/) override {
        ++finished;
        finishedOn = std::this_thread::get_id();
        return true;
    }

    void awaitHolding() {
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [this] { return holding; });
    }
    void release() {
        {
            const std::lock_guard lock(gateMutex);
            released = true;
        }
        gate.notify_all();
    }

    std::vector<int> written; // each frame's stamp, -1 for one seen torn
    std::atomic<int> active{0};
    int finished = 0;
    std::thread::id finishedOn;
    bool interruptsBlocked = false;

private:
    std::mutex gateMutex;
    std::condition_variable gate;
    bool holding = false;
    bool released = false;
};

class QueuedSinkDepthTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(QueuedSinkDepthTest, EveryFrameArrivesInOrderWithItsBytesFromARingOfDepthPlusOne) {
    const std::size_t depth = GetParam();
    constexpr int kFrames = 200;
    RecordingSink sink;
    std::vector<std::vector<std::uint8_t>> ring(depth + 1);
    std::string error;
    {
        QueuedSink queue(sink, depth);
        for (int frame = 0; frame < kFrames; ++frame) {
            // The buffer last held frame - depth - 1, which must be written by now.
            ASSERT_TRUE(queue.write(stamped(ring[frame % ring.size()], frame % 256), error))
                << error;
        }
        ASSERT_TRUE(queue.finish(error)) << error;
        EXPECT_EQ(sink.finished, 1);
        EXPECT_EQ(sink.finishedOn, std::this_thread::get_id());
    }
    std::vector<int> expected;
    for (int frame = 0; frame < kFrames; ++frame) {
        expected.push_back(frame % 256);
    }
    EXPECT_EQ(sink.written, expected);
    EXPECT_TRUE(sink.interruptsBlocked);
}

INSTANTIATE_TEST_SUITE_P(Depths, QueuedSinkDepthTest, ::testing::Values(1, 2, 3));

// The sink fails frame failAt of frames: the failure reaches the caller at a
// later write or at finish, with the sink's words, and nothing after it is
// written or finished.
struct FailureCase {
    const char* label;
    int frames;
    int failAt;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class QueuedSinkFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QueuedSinkFailureTest, StopsWithTheSinksOwnErrorAndFinishesNothing) {
    const FailureCase& c = GetParam();
    RecordingSink sink;
    sink.failAt = c.failAt;
    std::vector<std::vector<std::uint8_t>> ring(3);
    std::string error;
    bool refused = false;
    {
        QueuedSink queue(sink, 2);
        for (int frame = 0; frame < c.frames && !refused; ++frame) {
            refused = !queue.write(stamped(ring[frame % 3], frame), error);
        }
        if (!refused) {
            EXPECT_FALSE(queue.finish(error));
        } else {
            std::string again;
            EXPECT_FALSE(queue.finish(again));
            EXPECT_EQ(again, error);
        }
    }
    EXPECT_EQ(error, "cannot encode out.mp4: Invalid argument");
    std::vector<int> expected;
    for (int frame = 0; frame <= c.failAt; ++frame) {
        expected.push_back(frame);
    }
    EXPECT_EQ(sink.written, expected);
    EXPECT_EQ(sink.finished, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueuedSinkFailureTest,
    ::testing::Values(FailureCase{"first_of_many", 50, 0}, FailureCase{"midway", 50, 7},
                      FailureCase{"the_last", 5, 4}, FailureCase{"the_only", 1, 0}),
    [](const ::testing::TestParamInfo<FailureCase>& run) { return std::string(run.param.label); });

TEST(QueuedSinkTest, DroppedMidRunLeavesTheSinkUnfinishedAndNoWriteRunning) {
    RecordingSink sink;
    sink.holdFirst = true;
    std::vector<std::vector<std::uint8_t>> ring(3);
    std::string error;
    auto queue = std::make_unique<QueuedSink>(sink, 2);
    ASSERT_TRUE(queue->write(stamped(ring[0], 0), error));
    sink.awaitHolding();
    ASSERT_TRUE(queue->write(stamped(ring[1], 1), error));
    std::thread interrupted([&] { queue.reset(); });
    sink.release();
    interrupted.join();
    EXPECT_EQ(sink.active, 0);
    EXPECT_EQ(sink.finished, 0);
    ASSERT_FALSE(sink.written.empty());
    EXPECT_EQ(sink.written[0], 0);
    EXPECT_LE(sink.written.size(), 2u);
}

} // namespace
} // namespace host
