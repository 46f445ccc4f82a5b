/*
 * Gathers log lines from a C-style callback into one list shared by the whole process, with a
 * mutex guarding both adding and taking.
 */
#include "host/log_capture.h"

#include <mutex>
#include <utility>

namespace host {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& sinkLines() {
    static std::vector<std::string> lines;
    return lines;
}

void receiveLine(const char* line) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkLines().emplace_back(line != nullptr ? line : "");
}

} // namespace

ffgl::LogCallbackFn LogCapture::callback() {
    return &receiveLine;
}

std::vector<std::string> LogCapture::take() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    // Swapping in an empty list under the lock means no line is lost or returned twice.
    return std::exchange(sinkLines(), {});
}

} // namespace host
