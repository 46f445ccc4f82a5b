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
#include "fx/subject/result_smoothing.h"
#include "fx/subject/subject.h"
#include "fx/subject/subject_passes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

namespace fx {
namespace {

enum Mode : std::int32_t { kAuto = 0, kAIPerson = 1, kInputAlpha = 2, kWholeFrame = 3 };

constexpr std::int32_t kFaceBytes = kFaceWindowSize * kFaceWindowSize * 4;
constexpr double kSubmitInterval = 1.0 / 30.0;
constexpr std::int32_t kMaxMaskSide = 1280;
constexpr unsigned char kWhite = 255;
constexpr TextureDesc kFaceWindow{
    .width = kFaceWindowSize, .height = kFaceWindowSize, .internalFormat = GL_RGBA8};

bool linkPass(Program& program, const char* body, const char* name) {
    const std::string source = passSource(body);
    return program.link(kFullscreenVertexGlsl, source.c_str(), name);
}

} // namespace

bool Subject::initGL() {
    ready = false;
    if (!triangle.init() || !sampler.create()) {
        return false;
    }
    if (!linkPass(downProgram, kSubjectDownGlsl, "subject-down") ||
        !linkPass(refineProgram, kSubjectRefineGlsl, "subject-refine") ||
        !linkPass(alphaProgram, kSubjectAlphaGlsl, "subject-alpha")) {
        return false;
    }
    if (!whiteTexture.create(
            {.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &kWhite}) ||
        !coarseMask.create({.width = 256, .height = 144, .internalFormat = GL_R8})) {
        return false;
    }
    GLuint buffers[kSlots] = {};
    glGenBuffers(kSlots, buffers);
    for (int slot = 0; slot < kSlots; ++slot) {
        readbackBuffers[slot] = buffers[slot];
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[slot]);
        glBufferData(GL_PIXEL_PACK_BUFFER, kReadbackBytes, nullptr, GL_STREAM_READ);
        fences[slot] = nullptr;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ready = true;
    lastSubmitTime = -1.0;
    return true;
}

void Subject::releaseGL() {
    stop();
    for (GLsync& fence : fences) {
        if (fence != nullptr) {
            glDeleteSync(fence);
            fence = nullptr;
        }
    }
    if (readbackBuffers[0] != 0) {
        GLuint buffers[kSlots] = {readbackBuffers[0], readbackBuffers[1], readbackBuffers[2]};
        glDeleteBuffers(kSlots, buffers);
    }
    std::fill(std::begin(readbackBuffers), std::end(readbackBuffers), 0u);
    downTarget.release();
    faceTarget.release();
    maskTarget.release();
    coarseMask.release();
    whiteTexture.release();
    downProgram.release();
    refineProgram.release();
    alphaProgram.release();
    triangle.release();
    sampler.release();
    ready = false;
    haveResult = false;
}

void Subject::process(std::uint32_t inputTexture, float maxU, float maxV, std::int32_t width,
                      std::int32_t height, std::int32_t mode, float edgeSoft, bool faceWanted,
                      double now, double dt, std::uint32_t hostFramebuffer) {
    if (!ready) {
        return;
    }
    // The refined mask's longer side is at most 1280 pixels.
    std::int32_t outW =
        height > width ? std::min(static_cast<std::int32_t>(static_cast<std::int64_t>(width) *
                                                            kMaxMaskSide / std::max(height, 1)),
                                  width)
                       : std::min(width, kMaxMaskSide);
    if (outW <= 1) {
        outW = 1;
    }
    // Clamped too: for a frame over 1280 times taller than wide, outW is 1 and
    // the height would otherwise be the frame's own, beyond any texture limit.
    const auto outH = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(height) * outW / std::max(width, 1), 1, kMaxMaskSide));

    if (mode == kWholeFrame) {
        maskTarget.release();
        smoothed.hasPerson = false;
        return;
    }

    startWorkerIfNeeded();

    const float frameAspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    analysisWidth = 256;
    analysisHeight = frameAspect >= 1.3f ? 144 : 256;

    collectReadbacks();

    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        idle = !framePending && !workerBusy;
        aspect = frameAspect;
    }

    int freeSlot = -1;
    for (int slot = 0; slot < kSlots && freeSlot < 0; ++slot) {
        if (fences[slot] == nullptr) {
            freeSlot = slot;
        }
    }
    const bool faceNow = faceWanted && haveResult && smoothed.hasPerson;
    const bool due =
        lastSubmitTime < 0.0 || now - lastSubmitTime >= kSubmitInterval || now < lastSubmitTime;
    if (freeSlot >= 0 && mode != kInputAlpha && idle && due) {
        submitReadback(freeSlot, inputTexture, maxU, maxV, faceNow, now, hostFramebuffer);
    } else if (faceNow) {
        faceTarget.ensure(kFaceWindow);
    }

    takeResult();

    std::int32_t pass = mode;
    if (haveResult) {
        smoothTowards(smoothed, target, dt);
        if (mode == kAuto) {
            pass = smoothed.inputHasAlpha ? kInputAlpha : kAIPerson;
        }
    } else if (mode != kInputAlpha) {
        pass = -1; // nothing known yet: no person anywhere
    }
    renderMask(pass, inputTexture, maxU, maxV, edgeSoft, outW, outH, hostFramebuffer);
}

void Subject::startWorkerIfNeeded() {
    if (worker.joinable()) {
        return;
    }
    try {
        if (faults::take(faults::threadStarts)) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        pinModule();
        worker = std::thread([this] { workerLoop(); });
    } catch (...) {
        Log("cannot start analysis thread");
    }
}

void Subject::collectReadbacks() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (fences[slot] == nullptr) {
            continue;
        }
        const GLenum state =
            faults::fencesStuck.load() ? GL_TIMEOUT_EXPIRED : glClientWaitSync(fences[slot], 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            continue;
        }
        glDeleteSync(fences[slot]);
        fences[slot] = nullptr;
        offerSlot(slot);
    }
}

void Subject::offerSlot(int slot) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (framePending || workerBusy) {
            ++counters.dropped; // the worker is not idle: this frame is dropped
            return;
        }
    }
    const std::int32_t bytes =
        (slotHasFace[slot] ? kFaceBytes : 0) + slotWidth[slot] * slotHeight[slot] * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, readbackBuffers[slot]);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        const auto* first = static_cast<const std::uint8_t*>(mapped);
        {
            std::lock_guard<std::mutex> lock(mutex);
            frameBytes.assign(first, first + bytes);
            frameWidth = slotWidth[slot];
            frameHeight = slotHeight[slot];
            frameHasFace = slotHasFace[slot];
            std::copy(std::begin(slotFaceRoi[slot]), std::end(slotFaceRoi[slot]), frameFaceRoi);
            framePending = true;
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        wake.notify_one();
        ++counters.offered;
    } else {
        ++counters.dropped;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool Subject::submitReadback(int slot, std::uint32_t inputTexture, float maxU, float maxV,
                             bool faceNow, double now, std::uint32_t hostFramebuffer) {
    if (faceNow && !faceTarget.ensure(kFaceWindow)) {
        return false;
    }
    if (!downTarget.ensure(
            {.width = analysisWidth, .height = analysisHeight, .internalFormat = GL_RGBA8})) {
        return false;
    }
    lastSubmitTime = now;
    beginPass({.framebuffer = downTarget.fbo,
               .width = analysisWidth,
               .height = analysisHeight,
               .program = downProgram.id,
               .sampler = sampler.id,
               .textures = {inputTexture, 0}});
    downProgram.set("uIn", 0);
    downProgram.set("uMax", maxU, maxV);
    downProgram.set("uRoi", 0.0f, 0.0f, 1.0f, 1.0f);
    downProgram.set("uStep", 1.0f / static_cast<float>(analysisWidth),
                    1.0f / static_cast<float>(analysisHeight));
    triangle.draw();

    float roi[4] = {};
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::copy(std::begin(faceRoi), std::end(faceRoi), roi);
    }
    if (faceNow) {
        glBindFramebuffer(GL_FRAMEBUFFER, faceTarget.fbo);
        glViewport(0, 0, kFaceWindowSize, kFaceWindowSize);
        downProgram.set("uRoi", roi);
        downProgram.set("uStep", roi[2] / static_cast<float>(kFaceWindowSize),
                        roi[3] / static_cast<float>(kFaceWindowSize));
        triangle.draw();
    }
    endPass();

    {
        const PixelTransferScope tight(PixelTransferScope::Direction::Pack, readbackBuffers[slot]);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, downTarget.fbo);
        glReadPixels(0, 0, analysisWidth, analysisHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (faceNow) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, faceTarget.fbo);
            glReadPixels(0, 0, kFaceWindowSize, kFaceWindowSize, GL_RGBA, GL_UNSIGNED_BYTE,
                         reinterpret_cast<void*>(
                             static_cast<std::uintptr_t>(analysisWidth * analysisHeight * 4)));
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slotWidth[slot] = analysisWidth;
    slotHeight[slot] = analysisHeight;
    slotHasFace[slot] = faceNow;
    std::copy(std::begin(roi), std::end(roi), slotFaceRoi[slot]);
    ++counters.submitted;
    return true;
}

void Subject::takeResult() {
    SubjectResult taken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (resultSeq == seenSeq || maskBytes.empty()) {
            return;
        }
        seenSeq = resultSeq;
        if ((coarseMask.width != maskWidth || coarseMask.height != maskHeight) &&
            !coarseMask.create(
                {.width = maskWidth, .height = maskHeight, .internalFormat = GL_R8})) {
            // No texture of the mask's size: an upload would overrun it. The
            // next result tries again.
            coarseMask.release();
            return;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, coarseMask.id);
        {
            const PixelTransferScope tight(PixelTransferScope::Direction::Unpack, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, maskWidth, maskHeight, GL_RED, GL_UNSIGNED_BYTE,
                            maskBytes.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        taken = latest;
    }
    smoothed.hasPerson = taken.hasPerson;
    if (haveResult) {
        smoothed.hasFace = taken.hasFace;
        smoothed.faceScore = taken.faceScore;
        smoothed.coverage = taken.coverage;
        smoothed.maskChange = taken.maskChange;
        smoothed.inputHasAlpha = taken.inputHasAlpha;
    } else {
        smoothed = taken;
    }
    target = taken;
    haveResult = true;
    ++counters.taken;
}

void Subject::renderMask(std::int32_t pass, std::uint32_t inputTexture, float maxU, float maxV,
                         float edgeSoft, std::int32_t outW, std::int32_t outH,
                         std::uint32_t hostFramebuffer) {
    if (!maskTarget.ensure({.width = outW, .height = outH, .internalFormat = GL_R8})) {
        glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
        return;
    }
    PassBinding binding{.framebuffer = maskTarget.fbo,
                        .width = outW,
                        .height = outH,
                        .program = 0,
                        .sampler = sampler.id,
                        .textures = {}};
    if (pass == kInputAlpha) {
        binding.program = alphaProgram.id;
        binding.textures = {inputTexture, 0};
        beginPass(binding);
        alphaProgram.set("uIn", 0);
        alphaProgram.set("uMax", maxU, maxV);
        triangle.draw();
    } else if (pass == kAIPerson) {
        binding.program = refineProgram.id;
        binding.textures = {coarseMask.id, inputTexture};
        beginPass(binding);
        refineProgram.set("uMask", 0);
        refineProgram.set("uIn", 1);
        refineProgram.set("uMax", maxU, maxV);
        refineProgram.set("uMaskSize", static_cast<float>(coarseMask.width),
                          static_cast<float>(coarseMask.height));
        refineProgram.set("uSoft", edgeSoft);
        triangle.draw();
    } else {
        beginPass(binding);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    endPass();
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
}

} // namespace fx
