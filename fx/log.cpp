#include "fx/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fx {
namespace {

// Memory order: every atomic here uses the default (sequentially consistent:
// LDAR/STLR on ARM, plain moves and XCHG on x86), more than each needs; the
// comments say what each one relies on. The queued lines themselves are
// ordered by queueLock alone.
struct LogState {
    // Only the pointer is shared; it points at code, which needs no ordering.
    std::atomic<LogCallback> callback{nullptr};
    // A thread compares this with its own id, so it only needs to see its own
    // store, which program order gives; other threads read "not me" (default
    // id matches no thread) and queue.
    std::atomic<std::thread::id> hostAppThread{};
    // A hint read without the lock: written only under queueLock, so a flush
    // that reads true takes the lock and sees the queue; one that reads a stale
    // false leaves the line for the next flush, as a line queued just after it.
    std::atomic<bool> pending{false};
    std::mutex queueLock;
    std::vector<std::string> queue;
};

LogState& state() {
    static LogState instance;
    return instance;
}

void deliver(const char* line) {
    LogCallback callback = state().callback.load();
    if (line != nullptr && callback != nullptr) {
        callback(line);
    }
}

void enqueue(const char* line) noexcept {
    try {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.queueLock);
        if (s.queue.size() < kLogQueueLimit) {
            s.queue.emplace_back(line);
        }
        s.pending.store(true);
    } catch (...) {
        // Out of memory or a broken lock: the line is dropped.
    }
}

} // namespace

void Log(const char* format, ...) {
    char line[kLogLineCapacity];
    line[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
    }
    if (state().hostAppThread.load() == std::this_thread::get_id()) {
        deliver(line);
    } else {
        enqueue(line);
    }
}

void FlushLog() {
    LogState& s = state();
    s.hostAppThread.exchange(std::this_thread::get_id());
    if (!s.pending.load()) {
        return;
    }
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(s.queueLock);
        lines.swap(s.queue);
        s.pending.store(false);
    }
    for (const std::string& line : lines) {
        deliver(line.c_str());
    }
}

void setLogCallback(LogCallback callback) {
    state().callback.store(callback);
}

} // namespace fx
