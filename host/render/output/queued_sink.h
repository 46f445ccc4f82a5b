// A frame sink on a thread of its own, so that converting and encoding a
// frame overlaps drawing the next: write() queues the frame's rows and
// returns at once while fewer than `depth` frames are queued or in hand,
// and otherwise waits for the writer.
//
// The rows are read on the writer's thread after write() returns, so the
// caller keeps each frame's memory unchanged until `depth` more writes have
// returned, or finish() has, or the queue is gone: a ring of depth + 1
// read-back buffers does that.
#pragma once

#include "host/render/output/frame_sink.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace host {

class QueuedSink : public FrameSink {
public:
    // sink outlives this queue; depth is at least 1.
    QueuedSink(FrameSink& sink, std::size_t depth);
    // Frames still waiting are dropped (a run that stops early keeps
    // nothing); the one in hand is written first, and the sink is not
    // finished.
    ~QueuedSink() override;
    QueuedSink(const QueuedSink&) = delete;
    QueuedSink& operator=(const QueuedSink&) = delete;

    // False with the sink's own error once one of its writes has failed:
    // that frame and those queued after it are not written.
    bool write(const FrameRows& premultiplied, std::string& error) override;
    // Waits for every queued frame, then finishes the sink on this thread.
    bool finish(std::string& error) override;

private:
    void writeFrames();

    FrameSink& sink_;
    const std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameRows> waiting_;
    bool inHand_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    std::thread writer_; // last: it starts once the rest is made
};

} // namespace host
