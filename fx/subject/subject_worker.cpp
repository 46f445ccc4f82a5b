// The worker-thread half of the analysis: it takes frames from the mailbox
// (subject_mailbox.h), runs the networks and publishes the results.
#include "fx/log.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "fx/subject/face_detection.h"
#include "fx/subject/person_analysis.h"
#include "fx/subject/subject.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace fx {
namespace {

// Four bytes per pixel; the window's bytes directly follow the analysis image in the same buffer.
constexpr std::int32_t kFaceWindowBytes = kFaceWindowSize * kFaceWindowSize * 4;

// Everything the worker keeps for the life of its thread.
struct WorkerState {
    std::vector<FaceAnchor> anchors = makeFaceAnchors();
    Net squareNet;
    Net landscapeNet;
    Net faceNet;
    PersonAnalysis person;
};

// Loads a network on first use, so a model that no frame needs is never loaded. A refusal throws,
// which abandons the current frame in workerLoop(); while loaded() stays false, the next frame
// that needs the network tries again.
Net& loadedNet(Net& net, const ModelDesc& desc) {
    if (!net.loaded() && !net.load(desc)) {
        throw std::runtime_error("network descriptor refused: " + net.loadFault());
    }
    return net;
}

// Runs the analysis of one frame (pixels in `pixels`) into record and maskOut.
void analyseFrame(WorkerState& state, const std::vector<std::uint8_t>& pixels,
                  const AnalysisImage& frame, SubjectResult& record,
                  std::vector<std::uint8_t>& maskOut) {
    const AnalysisSize landscapeSize = landscapeAnalysisSize();
    const bool landscape =
        frame.width == landscapeSize.width && frame.height == landscapeSize.height;
    Net& net = loadedNet(landscape ? state.landscapeNet : state.squareNet,
                         landscape ? kSegLandscapeModel : kSegSquareModel);
    const TensorShape inputShape = net.shape(net.inputIndex());
    const std::size_t imageBytes = static_cast<std::size_t>(frame.width) * frame.height * 4;
    // The frame must be exactly what the network reads, or it is abandoned.
    if (inputShape.h != frame.height || inputShape.w != frame.width || inputShape.c != 3 ||
        pixels.size() < imageBytes + (frame.hasFace ? kFaceWindowBytes : 0)) {
        throw std::runtime_error("frame does not match the network");
    }
    const std::int32_t transparent =
        PersonAnalysis::fillInput(pixels.data(), frame.width, frame.height, net.input());
    net.run();
    record = SubjectResult{};
    state.person.analyse(net.output(0), net.input(), frame.width, frame.height, transparent, record,
                         maskOut);
    if (record.hasPerson && frame.hasFace) {
        Net& face = loadedNet(state.faceNet, kFaceModel);
        fillFaceInput(pixels.data() + imageBytes, face.input());
        face.run();
        decodeFace(face.output(0), face.output(1), state.anchors, frame.faceRoi, record);
    }
}

} // namespace

// Static, so all Subjects share it; atomic, because their worker threads may fail at the same
// time.
std::atomic<bool> Subject::frameFailureReported_{false};

Subject::Subject() = default;

Subject::~Subject() {
    stop();
}

// Sets the flag under the lock, so the worker cannot miss it between testing its condition and
// going to sleep. The join must happen without the lock, which the worker needs to publish the
// frame in hand and to see the request. The flags are cleared only after the worker has ended; a
// frame still waiting is dropped.
void Subject::stop() {
    {
        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        mailbox_.stopRequested = true;
    }
    mailbox_.wake.notify_all();
    // Not joinable when no worker was started or it was already joined, so a repeated stop()
    // passes through.
    if (mailbox_.worker.joinable()) {
        mailbox_.worker.join();
    }
    std::lock_guard<std::mutex> lock(mailbox_.mutex);
    mailbox_.stopRequested = false;
    mailbox_.framePending = false;
    mailbox_.workerBusy = false;
}

void Subject::setAnalysisHook(AnalysisHook hook, void* context) {
    std::lock_guard<std::mutex> lock(mailbox_.mutex);
    mailbox_.analysisHook = hook;
    mailbox_.analysisHookContext = context;
}

// The worker's side of the mailbox (see SubjectMailbox for what the lock
// orders). The wait re-checks its condition under the lock, so a notify that
// comes before the wait is not lost.
void Subject::workerLoop() {
    // Built once per thread; if even that fails, every frame is abandoned.
    std::unique_ptr<WorkerState> state;
    try {
        state = std::make_unique<WorkerState>();
    } catch (...) {
    }
    std::vector<std::uint8_t> spareFrame;
    std::vector<std::uint8_t> spareMask;
    for (;;) {
        AnalysisImage frame;
        AnalysisHook hook = nullptr;
        void* hookContext = nullptr;
        {
            std::unique_lock<std::mutex> lock(mailbox_.mutex);
            mailbox_.wake.wait(lock,
                               [this] { return mailbox_.stopRequested || mailbox_.framePending; });
            if (mailbox_.stopRequested) {
                return;
            }
            mailbox_.frameBytes.swap(spareFrame);
            mailbox_.framePending = false;
            mailbox_.workerBusy = true;
            frame = mailbox_.frame;
            hook = mailbox_.analysisHook;
            hookContext = mailbox_.analysisHookContext;
        }

        SubjectResult record;
        bool analysed = false;
        try {
            if (hook != nullptr) {
                hook(hookContext);
            }
            if (!state) {
                throw std::runtime_error("analysis state unavailable");
            }
            if (frame.afterCut) {
                state->person.forgetPrevious();
            }
            analyseFrame(*state, spareFrame, frame, record, spareMask);
            analysed = true;
        } catch (...) {
            if (!frameFailureReported_.exchange(true)) {
                Log("analysis frame skipped (exception)");
            }
        }

        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        if (analysed) {
            mailbox_.maskBytes.swap(spareMask);
            mailbox_.maskWidth = frame.width;
            mailbox_.maskHeight = frame.height;
            ++mailbox_.resultSeq;
            mailbox_.latest = record;
            if (record.hasPerson) {
                placeFaceWindow(record, mailbox_.aspect, mailbox_.faceRoi);
            }
        }
        mailbox_.workerBusy = false;
        mailbox_.finished.notify_all();
    }
}

} // namespace fx
