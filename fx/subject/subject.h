#pragma once

#include "fx/subject/face_detection.h"
#include "fx/subject/person_mode.h"
#include "fx/subject/subject_gpu_stage.h"
#include "fx/subject/subject_mailbox.h"
#include "fx/subject/subject_result.h"
#include "fx/subject/subject_smoothing.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace fx {

// One frame as the plugin hands it to the analysis.
struct SubjectFrame {
    std::uint32_t inputTexture = 0;
    float maxU = 1.0f; // the used fraction of the input texture
    float maxV = 1.0f;
    std::int32_t width = 0; // of the frame, in pixels
    std::int32_t height = 0;
    PersonMode mode = PersonMode::Auto;
    float edgeSoft = 0.0f;
    bool faceWanted = false;
    double now = 0.0;       // monotonic clock, seconds
    double deltaTime = 0.0; // seconds since the previous frame, >= 0
    std::uint32_t hostFramebuffer = 0;
    // Wait for this frame's own analysis (a file render) instead of taking
    // the newest result without waiting (a live host).
    bool exact = false;
    // The frame does not follow the previous one (a seek): smoothing, also
    // the worker's of the mask, starts again.
    bool cut = false;
};

// What the host-thread side has done so far (for diagnostics and tests).
struct SubjectStats {
    std::uint64_t submitted = 0; // read-backs started
    std::uint64_t offered = 0;   // read-backs handed to the worker
    std::uint64_t dropped = 0;   // read-backs discarded: worker not idle, or map failed
    std::uint64_t taken = 0;     // results taken from the worker
};

// Finds the performer. On the host's GL thread, process() shrinks each frame
// into a small analysis image, reads it back without stalling and offers it
// to a worker thread, which runs the segmentation network and publishes a
// mask and a result record; process() takes the newest result, smooths it
// and refines the mask against the current frame at output resolution.
// The host thread never waits for the GPU or for the worker, unless the frame
// asks for its own analysis (SubjectFrame::exact), as a file render does.
class Subject {
public:
    static constexpr int kSlots = SubjectGpuStage::kSlots;

    Subject();
    ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    // objects: the instance's shared pass objects, which outlive releaseGL.
    bool initGL(const PassObjects& objects);
    void process(const SubjectFrame& frame);
    void releaseGL();
    // Ends and joins the worker, if any; a pending frame is forgotten.
    void stop();

    // The mask the effect samples this frame: the refined mask, or the 1 x 1
    // white texture when there is none (0 before initGL).
    std::uint32_t maskTexture() const {
        if (gpu_.maskTarget.texture.id != 0) {
            return gpu_.maskTarget.texture.id;
        }
        return gpu_.objects != nullptr ? gpu_.objects->white.id : 0;
    }
    const SubjectResult& smoothedResult() const { return smoothing_.smoothed; }
    std::int32_t currentAnalysisWidth() const { return gpu_.analysis.width; }
    std::int32_t currentAnalysisHeight() const { return gpu_.analysis.height; }
    bool hasResult() const { return smoothing_.haveResult; }
    bool workerRunning() const { return mailbox_.worker.joinable(); }
    const SubjectStats& stats() const { return counters_; }

    void setAnalysisHook(AnalysisHook hook, void* context);

private:
    friend struct SubjectTestAccess; // the threading tests drive the mailbox directly

    void startWorkerIfNeeded();
    void collectReadbacks();
    // Hands the slot's finished read-back to the worker; false, leaving it
    // as it is, when the worker is not idle. A failed map drops it.
    bool offerSlot(int slot);
    bool submitReadback(int slot, const SubjectFrame& frame, bool faceNow);
    void analyseThisFrame(const SubjectFrame& frame, bool faceNow);
    void waitForIdleWorker();
    void takeResult();
    // mask: where the mask comes from, AIPerson or InputAlpha; none clears it.
    void renderMask(std::optional<PersonMode> mask, const SubjectFrame& frame, std::int32_t outW,
                    std::int32_t outH);
    // The refine's two passes: the per-cell table of this frame (false when
    // it has no target), then the filter into the mask target, which exists.
    bool drawRefineCells(const SubjectFrame& frame);
    void drawRefine(const SubjectFrame& frame, std::int32_t outW, std::int32_t outH);
    void workerLoop();

    // Only the first failed frame in the process is reported. The exchange's
    // atomicity is all it needs (one thread wins); it orders no other data.
    static std::atomic<bool> frameFailureReported_;

    SubjectGpuStage gpu_;
    SubjectMailbox mailbox_;
    SubjectSmoothing smoothing_;
    SubjectStats counters_;
    bool cutPending_ = false; // the next frame offered follows a cut
    // The newest mask taken from the mailbox, uploaded after the lock is let
    // go (the worker never waits on a GL call); its buffer goes back to the
    // mailbox with the next one taken.
    std::vector<std::uint8_t> takenMask_;
};

} // namespace fx
