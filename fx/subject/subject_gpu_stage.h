#pragma once

#include "fx/gl/gl.h"
#include "fx/gl/pass_objects.h"
#include "fx/gl/program.h"
#include "fx/gl/render_target.h"
#include "fx/gl/texture.h"
#include "fx/subject/analysis_image.h"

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
    GLsync fences[kSlots] = {};       // null: the slot is free
    AnalysisImage slots[kSlots] = {}; // what each slot's read-back holds
    double lastSubmitTime = -1.0;
    bool ready = false;
    AnalysisSize analysis = landscapeAnalysisSize(); // of the frames now submitted

    // The first free read-back slot, or -1.
    int freeSlot() const {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (fences[slot] == nullptr) {
                return slot;
            }
        }
        return -1;
    }
};

} // namespace fx
