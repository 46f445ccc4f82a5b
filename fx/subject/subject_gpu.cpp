// The host-thread half of the analysis: shrink, read back, hand over, take
// results, smooth, and render the mask at output resolution.
#include "fx/fault_injection.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/pass_state.h"
#include "fx/gl/pixel_transfer.h"
#include "fx/gl/source.h"
#include "fx/log.h"
#include "fx/shaders/shaders.h"
#include "fx/subject/face_detection.h"
#include "fx/subject/module_pin.h"
#include "fx/subject/subject.h"
#include "fx/subject/subject_passes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

namespace fx {
namespace {

// Four bytes a pixel: 128 x 128 x 4 = 65,536 bytes, which follow the analysis image in a read-back
// buffer when a face pass was drawn.
constexpr std::int32_t kFaceBytes = kFaceWindowSize * kFaceWindowSize * 4;
constexpr std::int32_t kMaxMaskSide = 1280;
constexpr TextureDesc kFaceWindow{
    .width = kFaceWindowSize, .height = kFaceWindowSize, .internalFormat = GL_RGBA8};

// The largest read-back: the larger network's image, then the face window.
std::int32_t readbackBytes() {
    const AnalysisSize square = squareAnalysisSize();
    const AnalysisSize landscape = landscapeAnalysisSize();
    // Sized for whichever network has more pixels, so a change of frame aspect can switch networks
    // without new buffer storage.
    return std::max(square.width * square.height, landscape.width * landscape.height) * 4 +
           kFaceBytes;
}

bool linkPass(Program& program, const char* body, const char* name) {
    const std::string source = passSource(body);
    return program.link(kFullscreenVertexGlsl, source.c_str(), name);
}

} // namespace

// Every early return leaves ready false, and process() then does nothing. The address of objects
// is kept, not a copy, so the caller's pass objects have to stay in place until releaseGL clears
// the pointer.
bool Subject::initGL(const PassObjects& objects) {
    gpu_.ready = false;
    gpu_.objects = &objects;
    if (!linkPass(gpu_.downProgram, kSubjectDownGlsl, "subject-down") ||
        !linkPass(gpu_.refineCellsProgram, kSubjectRefineCellsGlsl, "subject-refine-cells") ||
        !linkPass(gpu_.refineProgram, kSubjectRefineGlsl, "subject-refine") ||
        !linkPass(gpu_.alphaProgram, kSubjectAlphaGlsl, "subject-alpha")) {
        return false;
    }
    // The landscape size is only a starting point: takeResult() recreates this texture when a mask
    // of another size arrives.
    if (!gpu_.coarseMask.create({.width = landscapeAnalysisSize().width,
                                 .height = landscapeAnalysisSize().height,
                                 .internalFormat = GL_R8})) {
        return false;
    }
    GLuint buffers[kSlots] = {};
    glGenBuffers(kSlots, buffers);
    for (int slot = 0; slot < kSlots; ++slot) {
        gpu_.readbackBuffers[slot] = buffers[slot];
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[slot]);
        glBufferData(GL_PIXEL_PACK_BUFFER, readbackBytes(), nullptr, GL_STREAM_READ);
        gpu_.fences[slot] = nullptr;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gpu_.ready = true;
    gpu_.waitingSlot = -1;
    gpu_.schedule.reset();
    return true;
}

void Subject::releaseGL() {
    stop();
    for (GLsync& fence : gpu_.fences) {
        if (fence != nullptr) {
            glDeleteSync(fence);
            fence = nullptr;
        }
    }
    if (gpu_.readbackBuffers[0] != 0) {
        // The list spells out three slots, so it has to be changed together with kSlots.
        // glDeleteBuffers ignores zeros, so a slot left out would go unnoticed.
        GLuint buffers[kSlots] = {gpu_.readbackBuffers[0], gpu_.readbackBuffers[1],
                                  gpu_.readbackBuffers[2]};
        glDeleteBuffers(kSlots, buffers);
    }
    std::fill(std::begin(gpu_.readbackBuffers), std::end(gpu_.readbackBuffers), 0u);
    gpu_.waitingSlot = -1;
    gpu_.downTarget.release();
    gpu_.faceTarget.release();
    gpu_.maskTarget.release();
    gpu_.refineCells.release();
    gpu_.coarseMask.release();
    gpu_.downProgram.release();
    gpu_.refineCellsProgram.release();
    gpu_.refineProgram.release();
    gpu_.alphaProgram.release();
    gpu_.objects = nullptr;
    gpu_.ready = false;
    // After a new initGL, no face pass runs and no network mask is drawn until a fresh result has
    // been taken.
    smoothing_.haveResult = false;
}

// One frame's work: choose the mask size, exchange images and results with the worker, advance the
// smoothing, then draw the mask. The order matters, because the face decision uses the state of
// earlier frames while the drawing uses the newest result.
void Subject::process(const SubjectFrame& frame) {
    if (!gpu_.ready) {
        return;
    }
    const std::int32_t width = frame.width;
    const std::int32_t height = frame.height;
    // The refined mask's longer side is at most 1280 pixels.
    std::int32_t outW =
        height > width ? std::min(static_cast<std::int32_t>(static_cast<std::int64_t>(width) *
                                                            kMaxMaskSide / std::max(height, 1)),
                                  width)
                       : std::min(width, kMaxMaskSide);
    // The division rounds down: a 1 x 5000 frame gives 1280 / 5000 = 0, and a texture needs at
    // least one pixel. Usual sizes are unaffected: 1920 x 1080 gives 1280 x 720, and 1080 x 1920
    // gives 720 x 1280.
    if (outW <= 1) {
        outW = 1;
    }
    // Clamped too: for a frame over 1280 times taller than wide, outW is 1 and
    // the height would otherwise be the frame's own, beyond any texture limit.
    const auto outH = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(height) * outW / std::max(width, 1), 1, kMaxMaskSide));

    // With the mask target released, maskTexture() falls back to the white texture, so the whole
    // frame counts. Clearing hasPerson also keeps faceNow false until a person is found again.
    if (frame.mode == PersonMode::WholeFrame) {
        gpu_.maskTarget.release();
        gpu_.refineCells.release();
        smoothing_.smoothed.hasPerson = false;
        return;
    }

    startWorkerIfNeeded();

    const float frameAspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    gpu_.analysis = analysisSizeFor(frameAspect);

    if (frame.cut) {
        // The next result is taken whole, and the worker smooths it against nothing.
        smoothing_.haveResult = false;
        cutPending_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        mailbox_.aspect = frameAspect;
    }
    // The face window is placed around a person already found, so the first result never comes
    // with a face pass. After a cut haveResult is false, which keeps a window from the previous
    // shot from being used on the new one.
    const bool faceNow = frame.faceWanted && smoothing_.haveResult && smoothing_.smoothed.hasPerson;
    if (frame.exact) {
        if (frame.mode != PersonMode::InputAlpha) {
            analyseThisFrame(frame, faceNow);
        } else if (faceNow) {
            gpu_.faceTarget.ensure(kFaceWindow);
        }
    } else {
        // Whatever the worker published since the last frame is taken before
        // it gets a new frame, whose result would otherwise replace it.
        takeResult();
        collectReadbacks();
        // A read-back is started whether or not the worker is idle, so that
        // it is ready when the worker is: one that finishes while the worker
        // is busy waits for it, and none is started while one waits.
        const int freeSlot = gpu_.freeSlot();
        if (freeSlot >= 0 && gpu_.waitingSlot < 0 && frame.mode != PersonMode::InputAlpha &&
            gpu_.schedule.due(frame.now)) {
            // The schedule moves on only when a read-back really started. If a target could not be
            // made, the deadline stays and the next frame tries again.
            if (submitReadback(freeSlot, frame, faceNow)) {
                gpu_.schedule.submitted(frame.now);
            }
        } else if (faceNow) {
            gpu_.faceTarget.ensure(kFaceWindow);
        }
    }

    // On the exact path this picks up the result just waited for. On the live path it catches one
    // published since the first call, and otherwise returns at once because the sequence number is
    // unchanged.
    takeResult();

    // Auto has to be resolved before drawing: the smoothed record tells whether the input has
    // alpha. InputAlpha works without any result, since its mask comes straight from the input
    // texture.
    std::optional<PersonMode> mask = frame.mode;
    if (smoothing_.haveResult) {
        smoothing_.advance(frame.deltaTime);
        if (frame.mode == PersonMode::Auto) {
            mask =
                smoothing_.smoothed.inputHasAlpha ? PersonMode::InputAlpha : PersonMode::AIPerson;
        }
    } else if (frame.mode != PersonMode::InputAlpha) {
        mask.reset(); // nothing known yet: no person anywhere
    }
    renderMask(mask, frame, outW, outH);
}

// Called on every frame that may need a mask, so a failed start is tried again on the next one. No
// exception leaves here; without a worker the frame goes on and simply gets no new results.
void Subject::startWorkerIfNeeded() {
    if (mailbox_.worker.joinable()) {
        return;
    }
    try {
        if (faults::take(faults::threadStarts)) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        // The library must be pinned before the thread exists, or an unload could come between the
        // two.
        pinModule();
        mailbox_.worker = std::thread([this] { workerLoop(); });
    } catch (...) {
        Log("cannot start analysis thread");
    }
}

// Of the finished read-backs (the one waiting included), the newest goes to
// the worker if it is idle, or waits for it; the older ones are dropped.
void Subject::collectReadbacks() {
    int newest = gpu_.waitingSlot;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gpu_.fences[slot] == nullptr) {
            continue;
        }
        // A timeout of zero makes this a poll: the host thread learns whether the copy has
        // finished and never waits for it.
        const GLenum state = faults::fencesStuck.load() ? GL_TIMEOUT_EXPIRED
                                                        : glClientWaitSync(gpu_.fences[slot], 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            continue;
        }
        glDeleteSync(gpu_.fences[slot]);
        gpu_.fences[slot] = nullptr;
        // Each meeting of two finished read-backs discards one. If slot 0 waits with order 7 and
        // slot 1 finishes with order 8, dropped rises by one and slot 1 becomes the newest.
        if (newest >= 0) {
            ++counters_.dropped; // one of the two is older
        }
        if (newest < 0 || gpu_.slotOrder[slot] > gpu_.slotOrder[newest]) {
            newest = slot;
        }
    }
    // Cleared first, because offerSlot() answers true both for a hand-over and for a failed map,
    // and either way the slot is free again. Only a busy worker puts the slot back to wait.
    gpu_.waitingSlot = -1;
    if (newest >= 0 && !offerSlot(newest)) {
        gpu_.waitingSlot = newest;
    }
}

bool Subject::offerSlot(int slot) {
    {
        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        // Checked before mapping, so that a busy worker leaves the buffer untouched for a later
        // offer. The lock is let go before the map, so the worker is not held up by that GL call.
        if (!mailbox_.idleLocked()) {
            return false;
        }
    }
    AnalysisImage& image = gpu_.slots[slot];
    // Must match the layout submitReadback() wrote: the analysis image first, then the face window
    // if there is one. This can be less than the buffer's full size.
    const std::int32_t bytes = (image.hasFace ? kFaceBytes : 0) + image.width * image.height * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, gpu_.readbackBuffers[slot]);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        const auto* first = static_cast<const std::uint8_t*>(mapped);
        {
            std::lock_guard<std::mutex> lock(mailbox_.mutex);
            // The bytes are copied because the mapping ends with glUnmapBuffer. Bytes, description
            // and pending flag change under one lock, so the worker never sees a new image with an
            // old size.
            mailbox_.frameBytes.assign(first, first + bytes);
            image.afterCut = cutPending_;
            mailbox_.frame = image;
            mailbox_.framePending = true;
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        mailbox_.wake.notify_one();
        // Cleared only after a hand-over. If the map fails, the cut stays pending and the next
        // image offered carries it to the worker.
        cutPending_ = false;
        ++counters_.offered;
    } else {
        ++counters_.dropped;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

// Draws the small images, starts their copy into the slot's buffer and sets a fence. Both targets
// are secured before anything is drawn, so a false answer leaves the slot's fence and description
// unchanged.
bool Subject::submitReadback(int slot, const SubjectFrame& frame, bool faceNow) {
    if (faceNow && !gpu_.faceTarget.ensure(kFaceWindow)) {
        return false;
    }
    if (!gpu_.downTarget.ensure({.width = gpu_.analysis.width,
                                 .height = gpu_.analysis.height,
                                 .internalFormat = GL_RGBA8})) {
        return false;
    }
    PassBinding pass{.framebuffer = gpu_.downTarget.fbo,
                     .width = gpu_.analysis.width,
                     .height = gpu_.analysis.height,
                     .program = gpu_.downProgram.id,
                     .sampler = gpu_.objects->sampler.id,
                     .textures = {frame.inputTexture, 0}};
    beginPass(pass);
    gpu_.downProgram.set("uIn", 0);
    gpu_.downProgram.set("uMax", frame.maxU, frame.maxV);
    // The region is the whole frame, and uStep is the size of one target pixel in frame uv.
    gpu_.downProgram.set("uRoi", 0.0f, 0.0f, 1.0f, 1.0f);
    gpu_.downProgram.set("uStep", 1.0f / static_cast<float>(gpu_.analysis.width),
                         1.0f / static_cast<float>(gpu_.analysis.height));
    gpu_.objects->triangle.draw();

    float roi[4] = {};
    {
        // One copy serves both the drawing and the slot's record. Reading the mailbox twice could
        // give two different windows if the worker moved it in between, and the face would then be
        // decoded to the wrong place.
        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        std::copy(std::begin(mailbox_.faceRoi), std::end(mailbox_.faceRoi), roi);
    }
    if (faceNow) {
        // The same program and input, drawn again into the face window.
        pass.framebuffer = gpu_.faceTarget.fbo;
        pass.width = kFaceWindowSize;
        pass.height = kFaceWindowSize;
        beginPass(pass);
        gpu_.downProgram.set("uRoi", roi);
        // One window pixel covers the region's share of the frame: a region 0.25 wide gives 0.25 /
        // 128, about 0.00195 in uv.
        gpu_.downProgram.set("uStep", roi[2] / static_cast<float>(kFaceWindowSize),
                             roi[3] / static_cast<float>(kFaceWindowSize));
        gpu_.objects->triangle.draw();
    }
    endPass();

    {
        const PixelTransferScope tight(PixelTransferScope::Direction::Pack,
                                       gpu_.readbackBuffers[slot]);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_.downTarget.fbo);
        // With a pack buffer bound, the last argument is a byte offset into it, not an address, so
        // nullptr means its start and the call need not wait for the pixels.
        glReadPixels(0, 0, gpu_.analysis.width, gpu_.analysis.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        if (faceNow) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_.faceTarget.fbo);
            glReadPixels(0, 0, kFaceWindowSize, kFaceWindowSize, GL_RGBA, GL_UNSIGNED_BYTE,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                             gpu_.analysis.width * gpu_.analysis.height * 4)));
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
    // Set after both reads, so once it is signalled the image and the face window are both
    // complete. A fence that is not null also marks the slot as in flight.
    gpu_.fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    AnalysisImage& image = gpu_.slots[slot];
    // Recorded now because gpu_.analysis may have changed to the other network's size by the time
    // this read-back is collected.
    image.width = gpu_.analysis.width;
    image.height = gpu_.analysis.height;
    image.hasFace = faceNow;
    std::copy(std::begin(roi), std::end(roi), image.faceRoi);
    // Slots are reused in no fixed order, so this rising number, not the index, tells which
    // read-back is newer.
    gpu_.slotOrder[slot] = ++gpu_.readbacksStarted;
    ++counters_.submitted;
    return true;
}

void Subject::takeResult() {
    SubjectResult taken;
    AnalysisSize size;
    {
        std::lock_guard<std::mutex> lock(mailbox_.mutex);
        // An unchanged sequence number means this result was already taken; empty bytes mean there
        // is no mask to upload.
        if (mailbox_.resultSeq == smoothing_.seenSeq || mailbox_.maskBytes.empty()) {
            return;
        }
        smoothing_.seenSeq = mailbox_.resultSeq;
        // The buffers change hands; the worker's next result goes into the
        // one given back.
        takenMask_.swap(mailbox_.maskBytes);
        size = {mailbox_.maskWidth, mailbox_.maskHeight};
        taken = mailbox_.latest;
    }
    if ((gpu_.coarseMask.width != size.width || gpu_.coarseMask.height != size.height) &&
        !gpu_.coarseMask.create(
            {.width = size.width, .height = size.height, .internalFormat = GL_R8})) {
        // No texture of the mask's size: an upload would overrun it. The
        // next result tries again.
        gpu_.coarseMask.release();
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gpu_.coarseMask.id);
    {
        // Mask rows are one byte a pixel and tightly packed, so GL's default row alignment of four
        // would misread widths that are not multiples of four.
        const PixelTransferScope tight(PixelTransferScope::Direction::Unpack, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RED, GL_UNSIGNED_BYTE,
                        takenMask_.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Comes after the upload, so the record and the coarse mask change together; the early return
    // above leaves the smoothing target as it was.
    smoothing_.take(taken);
    ++counters_.taken;
}

void Subject::renderMask(std::optional<PersonMode> mask, const SubjectFrame& frame,
                         std::int32_t outW, std::int32_t outH) {
    if (!gpu_.maskTarget.ensure({.width = outW, .height = outH, .internalFormat = GL_R8})) {
        glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
        return;
    }
    // An empty optional equals no mode, so a frame without a known person skips this and the alpha
    // branch and ends at the clear. A failed cell table ends there too.
    if (mask == PersonMode::AIPerson && drawRefineCells(frame)) {
        drawRefine(frame, outW, outH);
        glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
        return;
    }
    PassBinding binding{.framebuffer = gpu_.maskTarget.fbo,
                        .width = outW,
                        .height = outH,
                        .program = 0,
                        .sampler = gpu_.objects->sampler.id,
                        .textures = {}};
    if (mask == PersonMode::InputAlpha) {
        binding.program = gpu_.alphaProgram.id;
        binding.textures = {frame.inputTexture, 0};
        beginPass(binding);
        gpu_.alphaProgram.set("uIn", 0);
        gpu_.alphaProgram.set("uMax", frame.maxU, frame.maxV);
        gpu_.objects->triangle.draw();
    } else {
        // No person known, or no cell table for the refine this frame.
        beginPass(binding);
        // Zero everywhere means no person at any pixel. No program is needed, as nothing is drawn.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    endPass();
    // The passes above bound their own targets, and the host expects its framebuffer back, so each
    // way out of this method rebinds it.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
}

} // namespace fx
