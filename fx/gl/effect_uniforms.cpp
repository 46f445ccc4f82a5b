/*
 * Uploads a frame's shared uniforms as a member of Program, under the same names as the free
 * function in fx/effect/effect_uniforms.cpp; a uniform added to one is not added to the other. A
 * null frame leaves the program and GL state untouched.
 */
#include "fx/gl/gl.h"
#include "fx/gl/program.h"
#include "plugin/frame_info.h"

#include <algorithm>

namespace fx {
namespace {

constexpr int kEffectParamSlots = 32;

} // namespace

void Program::setEffectUniforms(const FrameInfo* frame, std::int32_t count) {
    if (frame == nullptr) {
        return;
    }
    glUseProgram(id);
    set("uIn", 0);
    set("uMask", 1);
    set("uMax", frame->maxU, frame->maxV);
    set("uRes", static_cast<float>(frame->width), static_cast<float>(frame->height));
    set("uTime", static_cast<float>(frame->time));
    set("uMix", frame->mix);

    // All slots start at 0 and are all uploaded, so a count of 5 clears slots 5 to 31 and a count
    // of 40 stops at 32.
    float slots[kEffectParamSlots] = {};
    if (count > 0 && frame->params != nullptr) {
        std::copy_n(frame->params, std::min(count, kEffectParamSlots), slots);
    }
    // Drivers name a uniform array by its first element or by itself.
    setArray(uniform("uP[0]") >= 0 ? "uP[0]" : "uP", slots, kEffectParamSlots);

    // Stands in when the frame has no analysis, so the shader sees default values and not those of
    // an earlier frame.
    static const SubjectResult kNoAnalysis{};
    const SubjectResult& analysis = frame->analysis != nullptr ? *frame->analysis : kNoAnalysis;
    set("uBox", analysis.box);
    set("uHead", analysis.head);
    set("uFace", analysis.face);
    set("uHasFace", analysis.hasFace ? 1.0f : 0.0f);
    set("uHasPerson", analysis.hasPerson ? 1.0f : 0.0f);
    set("uPerson", frame->maskIsPerson ? 1.0f : 0.0f);
    set("uBeat", frame->barPhase);
    set("uFrame", static_cast<float>(frame->frame % 100000));
    set("uPLum", analysis.personLuma);
    set("uFLum", analysis.frameLuma);
}

} // namespace fx
