/*
 * Uploads the uniforms shared by all looks from one frame's data. Missing parameters or a missing
 * analysis are replaced by defaults, so that no value of an earlier frame lingers in the program.
 */
#include "fx/effect/effect_uniforms.h"

#include "fx/gl/gl.h"
#include "fx/gl/program.h"
#include "fx/shaders/shaders.h"
#include "plugin/frame_info.h"

#include <algorithm>

namespace fx {

void setEffectUniforms(Program& program, const FrameInfo& frame, std::int32_t paramCount) {
    // glUniform calls write to the current program, so this precedes every set().
    glUseProgram(program.id);
    program.set("uIn", 0);
    program.set("uMask", 1);
    program.set("uMax", frame.maxU, frame.maxV);
    program.set("uRes", static_cast<float>(frame.width), static_cast<float>(frame.height));
    program.set("uTime", static_cast<float>(frame.time));
    program.set("uMix", frame.mix);

    float slots[kEffectParamSlots] = {};
    if (paramCount > 0 && frame.params != nullptr) {
        // Copies no more than the array holds; a count of 3 fills the first three slots and leaves
        // the rest 0.
        std::copy_n(frame.params, std::min(paramCount, kEffectParamSlots), slots);
    }
    // Drivers name a uniform array by its first element or by itself.
    program.setArray(program.uniform("uP[0]") >= 0 ? "uP[0]" : "uP", slots, kEffectParamSlots);

    static const SubjectResult kNoAnalysis{};
    const SubjectResult& analysis = frame.analysis != nullptr ? *frame.analysis : kNoAnalysis;
    program.set("uBox", analysis.box);
    program.set("uHead", analysis.head);
    program.set("uFace", analysis.face);
    program.set("uHasFace", analysis.hasFace ? 1.0f : 0.0f);
    program.set("uHasPerson", analysis.hasPerson ? 1.0f : 0.0f);
    program.set("uPerson", frame.maskIsPerson ? 1.0f : 0.0f);
    program.set("uBeat", frame.barPhase);
    // A float holds whole numbers exactly only up to 16777216; wrapping keeps each frame distinct
    // from the next: 100001 becomes 1.
    program.set("uFrame", static_cast<float>(frame.frame % 100000));
    program.set("uPLum", analysis.personLuma);
    program.set("uFLum", analysis.frameLuma);
}

} // namespace fx
