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

struct LogState {
    std::atomic<LogCallback> callback{nullptr};
    std::atomic<std::thread::id> hostThread{}; // default id matches no thread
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
    if (state().hostThread.load() == std::this_thread::get_id()) {
        deliver(line);
    } else {
        enqueue(line);
    }
}

void FlushLog() {
    LogState& s = state();
    s.hostThread.exchange(std::this_thread::get_id());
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
