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
    gpu.ready = false;
    if (!gpu.triangle.init() || !gpu.sampler.create()) {
        return false;
    }
    if (!linkPass(gpu.downProgram, kSubjectDownGlsl, "subject-down") ||
        !linkPass(gpu.refineProgram, kSubjectRefineGlsl, "subject-refine") ||
        !linkPass(gpu.alphaProgram, kSubjectAlphaGlsl, "subject-alpha")) {
        return false;
    }
    if (!gpu.whiteTexture.create(
            {.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &kWhite}) ||
        !gpu.coarseMask.create({.width = 256, .height = 144, .internalFormat = GL_R8})) {
        return false;
    }
    GLuint buffers[kSlots] = {};
    glGenBuffers(kSlots, buffers);
    for (int slot = 0; slot < kSlots; ++slot) {
        gpu.readbackBuffers[slot] = buffers[slot];
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[slot]);
        glBufferData(GL_PIXEL_PACK_BUFFER, kReadbackBytes, nullptr, GL_STREAM_READ);
        gpu.fences[slot] = nullptr;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gpu.ready = true;
    gpu.lastSubmitTime = -1.0;
    return true;
}

void Subject::releaseGL() {
    stop();
    for (GLsync& fence : gpu.fences) {
        if (fence != nullptr) {
            glDeleteSync(fence);
            fence = nullptr;
        }
    }
    if (gpu.readbackBuffers[0] != 0) {
        GLuint buffers[kSlots] = {gpu.readbackBuffers[0], gpu.readbackBuffers[1],
                                  gpu.readbackBuffers[2]};
        glDeleteBuffers(kSlots, buffers);
    }
    std::fill(std::begin(gpu.readbackBuffers), std::end(gpu.readbackBuffers), 0u);
    gpu.downTarget.release();
    gpu.faceTarget.release();
    gpu.maskTarget.release();
    gpu.coarseMask.release();
    gpu.whiteTexture.release();
    gpu.downProgram.release();
    gpu.refineProgram.release();
    gpu.alphaProgram.release();
    gpu.triangle.release();
    gpu.sampler.release();
    gpu.ready = false;
    smoothing.haveResult = false;
}

void Subject::process(const SubjectFrame& frame) {
    if (!gpu.ready) {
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
    if (outW <= 1) {
        outW = 1;
    }
    // Clamped too: for a frame over 1280 times taller than wide, outW is 1 and
    // the height would otherwise be the frame's own, beyond any texture limit.
    const auto outH = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(height) * outW / std::max(width, 1), 1, kMaxMaskSide));

    if (frame.mode == kWholeFrame) {
        gpu.maskTarget.release();
        smoothing.smoothed.hasPerson = false;
        return;
    }

    startWorkerIfNeeded();

    const float frameAspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    gpu.analysisWidth = 256;
    gpu.analysisHeight = frameAspect >= 1.3f ? 144 : 256;

    collectReadbacks();

    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        idle = mailbox.idleLocked();
        mailbox.aspect = frameAspect;
    }

    const int freeSlot = gpu.freeSlot();
    const bool faceNow = frame.faceWanted && smoothing.haveResult && smoothing.smoothed.hasPerson;
    const bool due = gpu.lastSubmitTime < 0.0 ||
                     frame.now - gpu.lastSubmitTime >= kSubmitInterval ||
                     frame.now < gpu.lastSubmitTime;
    if (freeSlot >= 0 && frame.mode != kInputAlpha && idle && due) {
        submitReadback(freeSlot, frame, faceNow);
    } else if (faceNow) {
        gpu.faceTarget.ensure(kFaceWindow);
    }

    takeResult();

    std::int32_t pass = frame.mode;
    if (smoothing.haveResult) {
        smoothing.advance(frame.dt);
        if (frame.mode == kAuto) {
            pass = smoothing.smoothed.inputHasAlpha ? kInputAlpha : kAIPerson;
        }
    } else if (frame.mode != kInputAlpha) {
        pass = -1; // nothing known yet: no person anywhere
    }
    renderMask(pass, frame, outW, outH);
}

void Subject::startWorkerIfNeeded() {
    if (mailbox.worker.joinable()) {
        return;
    }
    try {
        if (faults::take(faults::threadStarts)) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        pinModule();
        mailbox.worker = std::thread([this] { workerLoop(); });
    } catch (...) {
        Log("cannot start analysis thread");
    }
}

void Subject::collectReadbacks() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gpu.fences[slot] == nullptr) {
            continue;
        }
        const GLenum state = faults::fencesStuck.load() ? GL_TIMEOUT_EXPIRED
                                                        : glClientWaitSync(gpu.fences[slot], 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            continue;
        }
        glDeleteSync(gpu.fences[slot]);
        gpu.fences[slot] = nullptr;
        offerSlot(slot);
    }
}

void Subject::offerSlot(int slot) {
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        if (!mailbox.idleLocked()) {
            ++counters.dropped; // the worker is not idle: this frame is dropped
            return;
        }
    }
    const std::int32_t bytes =
        (gpu.slotHasFace[slot] ? kFaceBytes : 0) + gpu.slotWidth[slot] * gpu.slotHeight[slot] * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, gpu.readbackBuffers[slot]);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        const auto* first = static_cast<const std::uint8_t*>(mapped);
        {
            std::lock_guard<std::mutex> lock(mailbox.mutex);
            mailbox.frameBytes.assign(first, first + bytes);
            mailbox.frameWidth = gpu.slotWidth[slot];
            mailbox.frameHeight = gpu.slotHeight[slot];
            mailbox.frameHasFace = gpu.slotHasFace[slot];
            std::copy(std::begin(gpu.slotFaceRoi[slot]), std::end(gpu.slotFaceRoi[slot]),
                      mailbox.frameFaceRoi);
            mailbox.framePending = true;
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        mailbox.wake.notify_one();
        ++counters.offered;
    } else {
        ++counters.dropped;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool Subject::submitReadback(int slot, const SubjectFrame& frame, bool faceNow) {
    if (faceNow && !gpu.faceTarget.ensure(kFaceWindow)) {
        return false;
    }
    if (!gpu.downTarget.ensure({.width = gpu.analysisWidth,
                                .height = gpu.analysisHeight,
                                .internalFormat = GL_RGBA8})) {
        return false;
    }
    gpu.lastSubmitTime = frame.now;
    beginPass({.framebuffer = gpu.downTarget.fbo,
               .width = gpu.analysisWidth,
               .height = gpu.analysisHeight,
               .program = gpu.downProgram.id,
               .sampler = gpu.sampler.id,
               .textures = {frame.inputTexture, 0}});
    gpu.downProgram.set("uIn", 0);
    gpu.downProgram.set("uMax", frame.maxU, frame.maxV);
    gpu.downProgram.set("uRoi", 0.0f, 0.0f, 1.0f, 1.0f);
    gpu.downProgram.set("uStep", 1.0f / static_cast<float>(gpu.analysisWidth),
                        1.0f / static_cast<float>(gpu.analysisHeight));
    gpu.triangle.draw();

    float roi[4] = {};
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        std::copy(std::begin(mailbox.faceRoi), std::end(mailbox.faceRoi), roi);
    }
    if (faceNow) {
        glBindFramebuffer(GL_FRAMEBUFFER, gpu.faceTarget.fbo);
        glViewport(0, 0, kFaceWindowSize, kFaceWindowSize);
        gpu.downProgram.set("uRoi", roi);
        gpu.downProgram.set("uStep", roi[2] / static_cast<float>(kFaceWindowSize),
                            roi[3] / static_cast<float>(kFaceWindowSize));
        gpu.triangle.draw();
    }
    endPass();

    {
        const PixelTransferScope tight(PixelTransferScope::Direction::Pack,
                                       gpu.readbackBuffers[slot]);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.downTarget.fbo);
        glReadPixels(0, 0, gpu.analysisWidth, gpu.analysisHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        if (faceNow) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.faceTarget.fbo);
            glReadPixels(0, 0, kFaceWindowSize, kFaceWindowSize, GL_RGBA, GL_UNSIGNED_BYTE,
                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                             gpu.analysisWidth * gpu.analysisHeight * 4)));
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
    gpu.fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gpu.slotWidth[slot] = gpu.analysisWidth;
    gpu.slotHeight[slot] = gpu.analysisHeight;
    gpu.slotHasFace[slot] = faceNow;
    std::copy(std::begin(roi), std::end(roi), gpu.slotFaceRoi[slot]);
    ++counters.submitted;
    return true;
}

void Subject::takeResult() {
    SubjectResult taken;
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        if (mailbox.resultSeq == smoothing.seenSeq || mailbox.maskBytes.empty()) {
            return;
        }
        smoothing.seenSeq = mailbox.resultSeq;
        if ((gpu.coarseMask.width != mailbox.maskWidth ||
             gpu.coarseMask.height != mailbox.maskHeight) &&
            !gpu.coarseMask.create({.width = mailbox.maskWidth,
                                    .height = mailbox.maskHeight,
                                    .internalFormat = GL_R8})) {
            // No texture of the mask's size: an upload would overrun it. The
            // next result tries again.
            gpu.coarseMask.release();
            return;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, gpu.coarseMask.id);
        {
            const PixelTransferScope tight(PixelTransferScope::Direction::Unpack, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mailbox.maskWidth, mailbox.maskHeight, GL_RED,
                            GL_UNSIGNED_BYTE, mailbox.maskBytes.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        taken = mailbox.latest;
    }
    smoothing.take(taken);
    ++counters.taken;
}

void Subject::renderMask(std::int32_t pass, const SubjectFrame& frame, std::int32_t outW,
                         std::int32_t outH) {
    if (!gpu.maskTarget.ensure({.width = outW, .height = outH, .internalFormat = GL_R8})) {
        glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
        return;
    }
    PassBinding binding{.framebuffer = gpu.maskTarget.fbo,
                        .width = outW,
                        .height = outH,
                        .program = 0,
                        .sampler = gpu.sampler.id,
                        .textures = {}};
    if (pass == kInputAlpha) {
        binding.program = gpu.alphaProgram.id;
        binding.textures = {frame.inputTexture, 0};
        beginPass(binding);
        gpu.alphaProgram.set("uIn", 0);
        gpu.alphaProgram.set("uMax", frame.maxU, frame.maxV);
        gpu.triangle.draw();
    } else if (pass == kAIPerson) {
        binding.program = gpu.refineProgram.id;
        binding.textures = {gpu.coarseMask.id, frame.inputTexture};
        beginPass(binding);
        gpu.refineProgram.set("uMask", 0);
        gpu.refineProgram.set("uIn", 1);
        gpu.refineProgram.set("uMax", frame.maxU, frame.maxV);
        gpu.refineProgram.set("uMaskSize", static_cast<float>(gpu.coarseMask.width),
                              static_cast<float>(gpu.coarseMask.height));
        gpu.refineProgram.set("uSoft", frame.edgeSoft);
        gpu.triangle.draw();
    } else {
        beginPass(binding);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    endPass();
    glBindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
}

} // namespace fx
