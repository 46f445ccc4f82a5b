#pragma once

#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/gl.h"
#include "fx/gl/program.h"
#include "fx/gl/render_target.h"
#include "fx/gl/sampler.h"
#include "fx/gl/texture.h"
#include "fx/subject/face_detection.h"
#include "fx/subject/subject_result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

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
// The host thread never waits for the GPU or for the worker.
class Subject {
public:
    static constexpr int kSlots = 3;
    static constexpr std::int32_t kReadbackBytes =
        256 * 256 * 4 + kFaceWindowSize * kFaceWindowSize * 4;

    Subject();
    ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    bool initGL();
    void process(std::uint32_t inputTexture, float maxU, float maxV, std::int32_t width,
                 std::int32_t height, std::int32_t mode, float edgeSoft, bool faceWanted,
                 double now, double dt, std::uint32_t hostFramebuffer);
    void releaseGL();
    // Ends and joins the worker, if any; a pending frame is forgotten.
    void stop();

    // The mask the effect samples this frame: the refined mask, or the 1 x 1
    // white texture when there is none.
    std::uint32_t maskTexture() const {
        return maskTarget.texture.id != 0 ? maskTarget.texture.id : whiteTexture.id;
    }
    const SubjectResult& smoothedResult() const { return smoothed; }
    std::int32_t currentAnalysisWidth() const { return analysisWidth; }
    std::int32_t currentAnalysisHeight() const { return analysisHeight; }
    bool hasResult() const { return haveResult; }
    bool workerRunning() const { return worker.joinable(); }
    const SubjectStats& stats() const { return counters; }

    // Called on the worker at the start of each frame's analysis, inside its
    // catch-all: a seam for tests that make a frame fail or hold the worker busy.
    using AnalysisHook = void (*)(void* context);
    void setAnalysisHook(AnalysisHook hook, void* context);

private:
    friend struct SubjectTestAccess; // the threading tests drive the mailbox directly

    void startWorkerIfNeeded();
    void collectReadbacks();
    void offerSlot(int slot);
    bool submitReadback(int slot, std::uint32_t inputTexture, float maxU, float maxV, bool faceNow,
                        double now, std::uint32_t hostFramebuffer);
    void takeResult();
    void renderMask(std::int32_t mode, std::uint32_t inputTexture, float maxU, float maxV,
                    float edgeSoft, std::int32_t outW, std::int32_t outH,
                    std::uint32_t hostFramebuffer);
    void workerLoop();

    // Only the first failed frame in the process is reported. The exchange's
    // atomicity is all it needs (one thread wins); it orders no other data.
    static std::atomic<bool> frameFailureReported;

    // GPU stage, host thread only.
    Program downProgram;
    Program refineProgram;
    Program alphaProgram;
    FullscreenTriangle triangle;
    Sampler sampler; // on every unit a pass reads, the input's above all
    RenderTarget downTarget;
    RenderTarget faceTarget;
    RenderTarget maskTarget;
    Texture coarseMask;
    Texture whiteTexture;
    std::uint32_t readbackBuffers[kSlots] = {};
    GLsync fences[kSlots] = {};
    std::int32_t slotWidth[kSlots] = {};
    std::int32_t slotHeight[kSlots] = {};
    float slotFaceRoi[kSlots][4] = {};
    bool slotHasFace[kSlots] = {};
    double lastSubmitTime = -1.0;
    bool ready = false;
    std::int32_t analysisWidth = 256;
    std::int32_t analysisHeight = 144;

    // Exchange with the worker; every field below `worker` is guarded by `mutex`.
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool framePending = false;
    bool workerBusy = false;
    std::vector<std::uint8_t> frameBytes;
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    bool frameHasFace = false;
    float frameFaceRoi[4] = {};
    std::vector<std::uint8_t> maskBytes;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    SubjectResult latest;
    SubjectResult target; // host thread: the goal of the smoothing
    float faceRoi[4] = {0.35f, 0.55f, 0.3f, 0.3f};
    std::uint64_t resultSeq = 0;
    std::uint64_t seenSeq = 0; // host thread
    float aspect = 16.0f / 9.0f;
    AnalysisHook analysisHook = nullptr;
    void* analysisHookContext = nullptr;

    // Host thread.
    SubjectResult smoothed;
    bool haveResult = false;
    SubjectStats counters;
};

} // namespace fx
