// Frames per second of the analysis worker's whole step on the bundled
// photograph, one thread: the calls the worker makes for each frame it takes
// (input fill, segmentation network, temporal smoothing, region, levels, box
// and head, mask bytes) and, for looks that ask for faces, the face pass on
// the window placed around the head. photo_throughput.cpp times the networks
// alone.

#include "analysis_image.h"
#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "fx/subject/face_detection.h"
#include "fx/subject/person_analysis.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// The worker's state and its per-frame sequence, in the worker's order;
// analyseFrame in fx/subject/subject_worker.cpp is file-local, so keep the two alike.
struct Worker {
    std::vector<fx::FaceAnchor> anchors = fx::makeFaceAnchors();
    fx::Net seg;
    fx::Net face;
    fx::PersonAnalysis person;
    fx::SubjectResult record;
    std::vector<std::uint8_t> mask;

    void frame(const std::vector<std::uint8_t>& image, int width, int height,
               const std::vector<std::uint8_t>* faceWindow, const float roi[4]) {
        const std::int32_t transparent =
            fx::PersonAnalysis::fillInput(image.data(), width, height, seg.input());
        seg.run();
        record = fx::SubjectResult{};
        person.analyse(seg.output(0), seg.input(), width, height, transparent, record, mask);
        if (record.hasPerson && faceWindow != nullptr) {
            fx::fillFaceInput(faceWindow->data(), face.input());
            face.run();
            fx::decodeFace(face.output(0), face.output(1), anchors, roi, record);
        }
    }
};

// The host picks the landscape network for frames of aspect 1.3 and wider;
// the landscape case here is the photograph shown on a 16:9 frame.
void workerFrame(benchmark::State& state, bool landscape, bool withFace) {
    std::string error;
    const auto photo = bench::loadPhoto(error);
    if (!photo) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int width = 256;
    const int height = landscape ? 144 : 256;
    const float aspect = landscape ? 16.0f / 9.0f : 1.0f;
    Worker worker;
    if (!worker.seg.load(landscape ? fx::kSegLandscapeModel : fx::kSegSquareModel) ||
        !worker.face.load(fx::kFaceModel)) {
        state.SkipWithError("network descriptor refused");
        return;
    }
    const std::vector<std::uint8_t> image =
        bench::analysisImage(*photo, {0, 0, photo->width, photo->height}, width, height);

    // The host cuts the face window where the last result placed it.
    float roi[4] = {};
    worker.frame(image, width, height, nullptr, roi);
    if (!worker.record.hasPerson) {
        state.SkipWithError("no person found on the photograph");
        return;
    }
    fx::placeFaceWindow(worker.record, aspect, roi);
    const std::vector<std::uint8_t> faceWindow = bench::analysisImage(
        *photo, bench::windowRect(*photo, roi), fx::kFaceWindowSize, fx::kFaceWindowSize);

    for (auto _ : state) {
        worker.frame(image, width, height, withFace ? &faceWindow : nullptr, roi);
        benchmark::DoNotOptimize(worker.mask.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (withFace) {
        state.counters["face_found"] = worker.record.hasFace ? 1.0 : 0.0;
    }
}

} // namespace

// The tile wall asks for no faces: the first two are what the plugin's worker
// does per frame.
BENCHMARK_CAPTURE(workerFrame, square, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(workerFrame, landscape, true, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(workerFrame, square_with_face, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(workerFrame, landscape_with_face, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
