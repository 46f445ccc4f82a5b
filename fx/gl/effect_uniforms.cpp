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

    if (const GLint at = uniform("uIn"); at >= 0) {
        glUniform1i(at, 0);
    }
    if (const GLint at = uniform("uMask"); at >= 0) {
        glUniform1i(at, 1);
    }
    if (const GLint at = uniform("uMax"); at >= 0) {
        glUniform2f(at, frame->maxU, frame->maxV);
    }
    if (const GLint at = uniform("uRes"); at >= 0) {
        glUniform2f(at, static_cast<float>(frame->width), static_cast<float>(frame->height));
    }
    if (const GLint at = uniform("uTime"); at >= 0) {
        glUniform1f(at, static_cast<float>(frame->time));
    }
    if (const GLint at = uniform("uMix"); at >= 0) {
        glUniform1f(at, frame->mix);
    }

    float slots[kEffectParamSlots] = {};
    if (count > 0 && frame->params != nullptr) {
        std::copy_n(frame->params, std::min(count, kEffectParamSlots), slots);
    }
    GLint paramsAt = uniform("uP[0]");
    if (paramsAt < 0) {
        paramsAt = uniform("uP");
    }
    if (paramsAt >= 0) {
        glUniform1fv(paramsAt, kEffectParamSlots, slots);
    }

    static const SubjectResult kNoAnalysis{};
    const SubjectResult& analysis = frame->analysis != nullptr ? *frame->analysis : kNoAnalysis;
    if (const GLint at = uniform("uBox"); at >= 0) {
        glUniform4fv(at, 1, analysis.box);
    }
    if (const GLint at = uniform("uHead"); at >= 0) {
        glUniform3fv(at, 1, analysis.head);
    }
    if (const GLint at = uniform("uFace"); at >= 0) {
        glUniform4fv(at, 1, analysis.face);
    }
    if (const GLint at = uniform("uHasFace"); at >= 0) {
        glUniform1f(at, analysis.hasFace ? 1.0f : 0.0f);
    }
    if (const GLint at = uniform("uHasPerson"); at >= 0) {
        glUniform1f(at, analysis.hasPerson ? 1.0f : 0.0f);
    }
    if (const GLint at = uniform("uPerson"); at >= 0) {
        glUniform1f(at, frame->maskIsPerson ? 1.0f : 0.0f);
    }
    if (const GLint at = uniform("uBeat"); at >= 0) {
        glUniform1f(at, frame->barPhase);
    }
    if (const GLint at = uniform("uFrame"); at >= 0) {
        glUniform1f(at, static_cast<float>(frame->frame % 100000));
    }
    if (const GLint at = uniform("uPLum"); at >= 0) {
        glUniform3fv(at, 1, analysis.personLuma);
    }
    if (const GLint at = uniform("uFLum"); at >= 0) {
        glUniform3fv(at, 1, analysis.frameLuma);
    }
}

} // namespace fx
