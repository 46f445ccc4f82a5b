// The refine of the worker's coarse mask at output resolution. Every output
// pixel's 16 taps read values that depend on their cell alone (the mask and
// the guide colour at the cell's centre), so a first pass computes them once
// per cell into a float table and the filter fetches one texel per tap.
#include "fx/gl/pass_state.h"
#include "fx/subject/subject.h"
#include "fx/subject/subject_passes.h"

namespace fx {

bool Subject::drawRefineCells(const SubjectFrame& frame) {
    const std::int32_t width = gpu_.coarseMask.width + 2 * kRefineCellMargin;
    const std::int32_t height = gpu_.coarseMask.height + 2 * kRefineCellMargin;
    // RGBA32F holds the filtered reads exactly as the taps would see them.
    if (!gpu_.refineCells.ensure(
            {.width = width, .height = height, .internalFormat = GL_RGBA32F, .nearest = true})) {
        return false;
    }
    beginPass({.framebuffer = gpu_.refineCells.fbo,
               .width = width,
               .height = height,
               .program = gpu_.refineCellsProgram.id,
               .sampler = gpu_.objects->sampler.id,
               .textures = {gpu_.coarseMask.id, frame.inputTexture}});
    gpu_.refineCellsProgram.set("uMask", 0);
    gpu_.refineCellsProgram.set("uIn", 1);
    gpu_.refineCellsProgram.set("uMax", frame.maxU, frame.maxV);
    gpu_.refineCellsProgram.set("uMaskSize", static_cast<float>(gpu_.coarseMask.width),
                                static_cast<float>(gpu_.coarseMask.height));
    gpu_.objects->triangle.draw();
    endPass();
    return true;
}

void Subject::drawRefine(const SubjectFrame& frame, std::int32_t outW, std::int32_t outH) {
    beginPass({.framebuffer = gpu_.maskTarget.fbo,
               .width = outW,
               .height = outH,
               .program = gpu_.refineProgram.id,
               .sampler = gpu_.objects->sampler.id,
               .textures = {gpu_.refineCells.texture.id, frame.inputTexture}});
    gpu_.refineProgram.set("uCells", 0);
    gpu_.refineProgram.set("uIn", 1);
    gpu_.refineProgram.set("uMax", frame.maxU, frame.maxV);
    gpu_.refineProgram.set("uMaskSize", static_cast<float>(gpu_.coarseMask.width),
                           static_cast<float>(gpu_.coarseMask.height));
    gpu_.refineProgram.set("uSoft", frame.edgeSoft);
    gpu_.objects->triangle.draw();
    endPass();
}

} // namespace fx
