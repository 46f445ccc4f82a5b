#pragma once

#include "fx/subject/analysis_image.h"
#include "fx/subject/subject_result.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

// Called on the worker at the start of each frame's analysis, inside its
// catch-all: a seam for tests that make a frame fail or hold the worker busy.
using AnalysisHook = void (*)(void* context);

// The one-place exchange between the host thread and the analysis worker.
// Every field but `worker` is read and written only while `mutex` is held;
// `worker` is touched by the host thread alone. The lock's acquire and
// release order the frame's and the mask's bytes with the flags on every
// architecture, so no field needs to be atomic.
struct SubjectMailbox {
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    // Signalled by the worker each time it finishes a frame, analysed or not.
    std::condition_variable finished;
    bool stopRequested = false;
    bool framePending = false; // a frame waits for the worker
    bool workerBusy = false;   // the worker is analysing a frame
    // The frame offered: the analysis image, then the face window if any.
    std::vector<std::uint8_t> frameBytes;
    AnalysisImage frame;
    // The newest published result and its mask.
    std::vector<std::uint8_t> maskBytes;
    std::int32_t maskWidth = 0;
    std::int32_t maskHeight = 0;
    SubjectResult latest;
    // Where the worker wants the next face window cut, from its last person.
    float faceRoi[4] = {0.35f, 0.55f, 0.3f, 0.3f};
    std::uint64_t resultSeq = 0; // counts published results
    float aspect = 16.0f / 9.0f; // of the host's frames, for placing the face window
    AnalysisHook analysisHook = nullptr;
    void* analysisHookContext = nullptr;

    // No frame waiting and none being analysed. Needs the lock held.
    bool idleLocked() const { return !framePending && !workerBusy; }
};

} // namespace fx
