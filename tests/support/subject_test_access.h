// Supports: tests/unit (subject_fixture.h), tests/thread/worker_protocol_test.cpp,
//   bench/refine_pass.cpp.
// The tests' way into fx::Subject, its friend: its own targets, and the
// mailbox between the host thread and the worker, played from either side.
#pragma once

#include "fx/subject/subject.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace fx {

struct SubjectTestAccess {
    static std::uint32_t downFramebuffer(const Subject& s) { return s.gpu_.downTarget.fbo; }
    static std::uint32_t maskFramebuffer(const Subject& s) { return s.gpu_.maskTarget.fbo; }
    static const Texture& coarseMask(const Subject& s) { return s.gpu_.coarseMask; }
    static const PassObjects& passObjects(const Subject& s) { return *s.gpu_.objects; }

    // The refine's two passes on their own, for timing each: the mask target
    // must exist at outW x outH (a refined frame made it).
    static bool drawRefineCells(Subject& s, const SubjectFrame& frame) {
        return s.drawRefineCells(frame);
    }
    static void drawRefine(Subject& s, const SubjectFrame& frame, std::int32_t outW,
                           std::int32_t outH) {
        s.drawRefine(frame, outW, outH);
    }

    // The down pass and its read-back into slot 0, as a submission makes
    // them, without a face window; then the slot freed again unread.
    static bool submitAnalysisImage(Subject& s, const SubjectFrame& frame) {
        return s.submitReadback(0, frame, false);
    }
    static void forgetReadback(Subject& s) {
        if (s.gpu_.fences[0] != nullptr) {
            glDeleteSync(s.gpu_.fences[0]);
            s.gpu_.fences[0] = nullptr;
        }
    }

    // Makes the stage see a busy worker, so that it submits nothing.
    static void holdSubmissions(Subject& s) {
        std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
        s.mailbox_.workerBusy = true;
    }
    static void publish(Subject& s, const std::vector<std::uint8_t>& mask, std::int32_t w,
                        std::int32_t h, const SubjectResult& record) {
        std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
        s.mailbox_.maskBytes = mask;
        s.mailbox_.maskWidth = w;
        s.mailbox_.maskHeight = h;
        s.mailbox_.latest = record;
        ++s.mailbox_.resultSeq;
    }

    // The host's side of the mailbox, as process() plays it after a read-back.
    static void startWorker(Subject& s) { s.startWorkerIfNeeded(); }

    // Returns once the worker has no frame waiting and none being analysed.
    static void waitUntilIdle(Subject& s) {
        std::unique_lock<std::mutex> lock(s.mailbox_.mutex);
        s.mailbox_.finished.wait(lock, [&s] { return s.mailbox_.idleLocked(); });
    }

    // Each test sees the process's first failure again, whatever ran before it.
    static void forgetReportedFailure() { Subject::frameFailureReported_ = false; }

    static void fillFrame(Subject& s, std::int32_t w, std::int32_t h) {
        s.mailbox_.frameBytes.assign(static_cast<std::size_t>(w) * h * 4, 128);
        s.mailbox_.frame = {.width = w, .height = h};
        s.mailbox_.framePending = true;
    }

    // False when the worker is not idle (the frame would be dropped).
    static bool offer(Subject& s, std::int32_t w = 256, std::int32_t h = 144) {
        {
            std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
            if (!s.mailbox_.idleLocked()) {
                return false;
            }
            fillFrame(s, w, h);
        }
        s.mailbox_.wake.notify_one();
        return true;
    }

    // A frame and a stop request arrive together: the worker must see the stop first.
    static void offerWithStopRequest(Subject& s) {
        std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
        fillFrame(s, 256, 144);
        s.mailbox_.stopRequested = true;
    }

    static void setPending(Subject& s) {
        std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
        s.mailbox_.framePending = true;
    }

    struct Flags {
        bool pending;
        bool busy;
        bool stop;
        std::uint64_t results;
        std::size_t maskSize;
    };
    static Flags flags(Subject& s) {
        std::lock_guard<std::mutex> lock(s.mailbox_.mutex);
        return {s.mailbox_.framePending, s.mailbox_.workerBusy, s.mailbox_.stopRequested,
                s.mailbox_.resultSeq, s.mailbox_.maskBytes.size()};
    }
};

} // namespace fx
