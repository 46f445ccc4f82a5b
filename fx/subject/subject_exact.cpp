// The frame-exact path of the analysis, which file renders take: the only
// place where the host thread waits, for the GPU and for the worker. Hosts
// that render live never come here (their frames leave SubjectFrame::exact
// unset).
#include "fx/fault_injection.h"
#include "fx/gl/gl.h"
#include "fx/subject/subject.h"

#include <mutex>

namespace fx {

// A file render: this frame's read-back is waited for and handed to the
// worker, and its result waited for, so that the mask drawn is this frame's.
void Subject::analyseThisFrame(const SubjectFrame& frame, bool faceNow) {
    if (!mailbox_.worker.joinable()) {
        return; // no worker to wait for: the frame goes without
    }
    waitForIdleWorker();
    // Read-backs of frames that did not wait are of no use to this one.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gpu_.fences[slot] != nullptr) {
            glDeleteSync(gpu_.fences[slot]);
            gpu_.fences[slot] = nullptr;
            ++counters_.dropped;
        }
    }
    if (gpu_.waitingSlot >= 0) {
        gpu_.waitingSlot = -1;
        ++counters_.dropped;
    }
    constexpr int kSlot = 0;
    if (!submitReadback(kSlot, frame, faceNow)) {
        return;
    }
    constexpr GLuint64 kWaitNanoseconds = 100'000'000;
    GLenum state = GL_TIMEOUT_EXPIRED;
    while (state == GL_TIMEOUT_EXPIRED) {
        state = faults::fencesStuck.load()
                    ? GL_WAIT_FAILED
                    : glClientWaitSync(gpu_.fences[kSlot], GL_SYNC_FLUSH_COMMANDS_BIT,
                                       kWaitNanoseconds);
    }
    glDeleteSync(gpu_.fences[kSlot]);
    gpu_.fences[kSlot] = nullptr;
    if (state == GL_WAIT_FAILED) {
        ++counters_.dropped;
        return;
    }
    offerSlot(kSlot);
    waitForIdleWorker();
}

void Subject::waitForIdleWorker() {
    std::unique_lock<std::mutex> lock(mailbox_.mutex);
    mailbox_.finished.wait(lock, [this] { return mailbox_.idleLocked(); });
}

} // namespace fx
