/*
 * Runs another sink on a thread of its own, so that the caller can go on while a frame is written.
 * write queues frames, writeFrames hands them to sink_ one by one in order, and finish waits for
 * the queue to drain before it finishes sink_ on the caller's thread. mutex_ guards the shared
 * state and changed_ announces its changes.
 */
#include "host/render/output/queued_sink.h"

#include <algorithm>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace host {
namespace {

// Ctrl-C, SIGTERM and SIGHUP keep going to the thread that runs the render
// and watches for them.
void leaveInterruptsToTheRender() {
#ifndef _WIN32
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
#endif
}

} // namespace

// A depth of 0 would make write wait for ever, hence at least 1. The thread starts here, so the
// members it uses must be initialised before writer_.
QueuedSink::QueuedSink(FrameSink& sink, std::size_t depth)
    : sink_(sink), depth_(std::max<std::size_t>(1, depth)), writer_([this] { writeFrames(); }) {}

QueuedSink::~QueuedSink() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Frames still waiting are dropped; only one already in hand is completed before the join.
        // Call finish first to keep them all.
        waiting_.clear();
    }
    changed_.notify_all();
    writer_.join();
}

bool QueuedSink::write(const FrameRows& premultiplied, std::string& error) {
    std::unique_lock lock(mutex_);
    // The frame in hand counts too, as its pixels are still being read. At depth 2, once write
    // returns for frame 5, frame 3 is done.
    changed_.wait(lock,
                  [this] { return failure_ || waiting_.size() + (inHand_ ? 1 : 0) < depth_; });
    if (failure_) {
        error = *failure_;
        return false;
    }
    // Queues only where the rows lie, so the pixels must stay untouched until the sink has written
    // them.
    waiting_.push_back(premultiplied);
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool QueuedSink::finish(std::string& error) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failure_ || (waiting_.empty() && !inHand_); });
        if (failure_) {
            error = *failure_;
            return false;
        }
    }
    // The writer is idle and stays so: nothing more is queued.
    return sink_.finish(error);
}

void QueuedSink::writeFrames() {
    leaveInterruptsToTheRender();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        const FrameRows frame = waiting_.front();
        waiting_.pop_front();
        inHand_ = true;
        // Unlocked during the slow write, so that the caller can queue more meanwhile.
        lock.unlock();
        std::string error;
        const bool written = sink_.write(frame, error);
        lock.lock();
        inHand_ = false;
        if (!written) {
            // Kept for good: the thread ends, and later calls to write and finish report this
            // error.
            failure_ = error;
            waiting_.clear();
        }
        changed_.notify_all();
        if (!written) {
            return;
        }
    }
}

} // namespace host
