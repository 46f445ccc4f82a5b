#pragma once

#include "fx/gl/gl.h"
#include "fx/gl/pass_objects.h"
#include "fx/gl/program.h"
#include "fx/gl/render_target.h"
#include "fx/gl/texture.h"
#include "fx/subject/analysis_image.h"
#include "fx/subject/readback_schedule.h"

#include <cstdint>

namespace fx {

// The analysis stage's GPU objects and read-back slots. Host thread only.
struct SubjectGpuStage {
    static constexpr int kSlots = 3;

    Program downProgram;
    Program refineCellsProgram;
    Program refineProgram;
    Program alphaProgram;
    // The instance's triangle, sampler (on every unit a pass reads, the
    // input's above all) and white texture; null before initGL.
    const PassObjects* objects = nullptr;
    RenderTarget downTarget;
    RenderTarget faceTarget;
    RenderTarget maskTarget;
    // The refine's per-cell table: the coarse mask's size plus its margins.
    RenderTarget refineCells;
    Texture coarseMask;
    std::uint32_t readbackBuffers[kSlots] = {};
    GLsync fences[kSlots] = {};       // null: the read-back has finished, or none was started
    AnalysisImage slots[kSlots] = {}; // what each slot's read-back holds
    // When each slot's read-back was started, counted in read-backs: the
    // newest finished one is the one the worker gets.
    std::uint64_t slotOrder[kSlots] = {};
    std::uint64_t readbacksStarted = 0;
    // A finished read-back that waits for the worker to be idle; -1 for none.
    int waitingSlot = -1;
    ReadbackSchedule schedule;
    bool ready = false;
    AnalysisSize analysis = landscapeAnalysisSize(); // of the frames now submitted

    // The first slot with no read-back in flight or waiting, or -1.
    int freeSlot() const {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (fences[slot] == nullptr && slot != waitingSlot) {
                return slot;
            }
        }
        return -1;
    }
};

} // namespace fx
