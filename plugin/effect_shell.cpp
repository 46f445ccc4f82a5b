/*
 * Runs one look for a host layer: it holds the parameter values, builds the GPU objects and draws
 * each frame. A frame enters render(), which fills in the shared fields, and goes on to
 * drawFrame(), which either copies the input or runs the analysis and then the look. A rectangle
 * away from the framebuffer's corner takes a detour through placed_ and a second copy. initGL()
 * must succeed before render(), and releaseGL() must run before the destructor.
 */
#include "plugin/effect_shell.h"

#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/pass_state.h"
#include "fx/gl/source.h"
#include "fx/log.h"
#include "fx/shaders/shaders.h"
#include "fx/subject/person_mode.h"
#include "plugin/effect.h"
#include "plugin/effect_desc.h"
#include "plugin/frame_info.h"
#include "plugin/shell_params.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace fx {
namespace {

// Mix runs from 0 to 1, so this is 0.2 %: at or below it the input is copied and the look is not
// called.
constexpr float kBypassMix = 0.002f;

// The bypass pass: the used part of the input, unchanged.
constexpr const char* kCopyBody = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMax;
void main() { fragColor = fxInput( uIn, vUV, uMax ); }
)";

// The placing copy: texel for texel, from the corner of the picture to the
// host's rectangle at uOrigin.
constexpr const char* kPlaceBody = R"(
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uOrigin;
void main() { fragColor = texelFetch( uIn, ivec2( gl_FragCoord.xy - uOrigin ), 0 ); }
)";

bool usesAnalysis(const EffectDesc& look) {
    return (look.flags & kFlagPersonAnalysis) != 0;
}

// A null table or a count below one reads as no parameters, so shellParams() copies an empty range
// and Mix gets index 0.
std::int32_t lookParamCount(const EffectDesc& look) {
    return look.params != nullptr && look.numParams > 0 ? look.numParams : 0;
}

// The analysis stage's view of a frame.
SubjectFrame analysisFrameOf(const FrameInfo& frame, const AnalysisPacing& pacing, PersonMode mode,
                             float edgeSoft, bool faceWanted) {
    return {.inputTexture = frame.inputTexture,
            .maxU = frame.maxU,
            .maxV = frame.maxV,
            .width = frame.width,
            .height = frame.height,
            .mode = mode,
            .edgeSoft = edgeSoft,
            .faceWanted = faceWanted,
            .now = pacing.now,
            .deltaTime = frame.deltaTime,
            .hostFramebuffer = frame.hostFramebuffer,
            .exact = pacing.exact,
            .cut = pacing.cut};
}

} // namespace

std::vector<ParamDesc> shellParams(const EffectDesc& look) {
    std::vector<ParamDesc> params(look.params, look.params + lookParamCount(look));
    params.push_back(kMixParam);
    if (usesAnalysis(look)) {
        params.push_back(kPersonParam);
        params.push_back(kEdgeSoftParam);
    }
    return params;
}

EffectShell::EffectShell(const EffectDesc& look) : look_(look), params_(shellParams(look)) {
    // In the order shellParams() adds them.
    mixIndex_ = lookParamCount(look);
    // A look with 5 parameters gets Mix at 5, Person at 6 and Edge Soft at 7; without analysis the
    // last two stay -1.
    if (usesAnalysis(look)) {
        personIndex_ = mixIndex_ + 1;
        edgeSoftIndex_ = mixIndex_ + 2;
    }
    values_.reserve(params_.size());
    for (const ParamDesc& desc : params_) {
        values_.push_back(desc.defaultValue);
    }
    // The shell owns the look from here. A null one keeps glReady() false, which the FFGL layer
    // checks before each frame.
    effect_ = look.create != nullptr ? look.create() : nullptr;
}

EffectShell::~EffectShell() {
    // No GL call here: releaseGL has already freed every GPU object.
    delete effect_;
}

bool EffectShell::setValue(std::size_t index, float value) {
    // NaN has to be refused here, since std::clamp would pass it through; infinities are refused
    // too instead of being clamped.
    if (index >= values_.size() || !std::isfinite(value)) {
        return false;
    }
    const ParamDesc& desc = params_[index];
    float upper = 1.0f;
    // An option's value is its index: four options allow 0 to 3, and an empty list only 0.
    // Fractions are kept as they come.
    if (desc.kind == ParamKind::Option) {
        const std::size_t count = desc.options.size();
        upper = count > 0 ? static_cast<float>(count - 1) : 0.0f;
    }
    values_[index] = std::clamp(value, 0.0f, upper);
    return true;
}

bool EffectShell::initGL() {
    // Each step runs only when the ones before it succeeded, and the look gets the pass objects
    // before its own initGL().
    bool ready = passObjects_.create();
    if (ready) {
        const std::string source = passSource(kCopyBody);
        ready = copyProgram_.link(kFullscreenVertexGlsl, source.c_str(), "copy");
    }
    if (ready) {
        const std::string source = passSource(kPlaceBody);
        ready = placeProgram_.link(kFullscreenVertexGlsl, source.c_str(), "place");
    }
    if (ready && effect_ != nullptr) {
        effect_->usePassObjects(&passObjects_);
        ready = effect_->initGL();
    }
    if (ready && usesAnalysis(look_)) {
        ready = subject_.initGL(passObjects_);
    }
    glReady_ = ready;
    resetGlState();
    if (!glReady_) {
        Log("%s: GL init failed", look_.name);
    }
    return glReady_;
}

void EffectShell::releaseGL() {
    if (effect_ != nullptr) {
        effect_->releaseGL();
    }
    // Always, with or without analysis: it stops the worker first.
    subject_.releaseGL();
    copyProgram_.release();
    placeProgram_.release();
    placed_.release();
    // Last: the look and the analysis drew with them.
    passObjects_.release();
    glReady_ = false;
}

// The shell's own passes draw into the host's rectangle, reading one texture on unit 0.
void EffectShell::beginHostPass(const FrameInfo& frame, Program& program, std::uint32_t texture) {
    beginPass({.framebuffer = frame.hostFramebuffer,
               .x = frame.x,
               .y = frame.y,
               .width = frame.width,
               .height = frame.height,
               .program = program.id,
               .sampler = passObjects_.sampler.id,
               .textures = {texture, 0}});
    program.set("uIn", 0);
}

void EffectShell::copyInput(const FrameInfo& frame) {
    beginHostPass(frame, copyProgram_, frame.inputTexture);
    // For a 1920 wide picture in a 2048 wide texture uMax.x is 0.9375, which marks where the used
    // part ends.
    copyProgram_.set("uMax", frame.maxU, frame.maxV);
    passObjects_.triangle.draw();
    endPass();
}

void EffectShell::place(const FrameInfo& frame) {
    beginHostPass(frame, placeProgram_, placed_.texture.id);
    // gl_FragCoord counts from the framebuffer's corner: with x = 100 the first column's centre is
    // 100.5, and subtracting 100 gives 0.5, texel 0.
    placeProgram_.set("uOrigin", static_cast<float>(frame.x), static_cast<float>(frame.y));
    passObjects_.triangle.draw();
    endPass();
}

void EffectShell::render(FrameInfo frame, const AnalysisPacing& pacing) {
    frame.frame = frameCounter_++;
    frame.maskTexture = passObjects_.white.id;
    frame.maskIsPerson = false;
    frame.analysis = &subject_.smoothedResult();
    frame.params = values_.data();
    frame.mix = values_[static_cast<std::size_t>(mixIndex_)];
    if ((frame.x != 0 || frame.y != 0) && placed_.ensure({.width = frame.width,
                                                          .height = frame.height,
                                                          .internalFormat = GL_RGBA32F,
                                                          .nearest = true})) {
        // Only the copy is redirected; place() needs the host's own rectangle and framebuffer,
        // which frame still holds.
        FrameInfo atOrigin = frame;
        atOrigin.x = 0;
        atOrigin.y = 0;
        atOrigin.hostFramebuffer = placed_.fbo;
        drawFrame(atOrigin, pacing);
        place(frame);
        return;
    }
    // Without the target (out of memory) the picture is drawn in place: off
    // by a rounding step here and there, never outside the rectangle.
    drawFrame(frame, pacing);
}

void EffectShell::drawFrame(FrameInfo& frame, const AnalysisPacing& pacing) {
    if (frame.mix <= kBypassMix) {
        copyInput(frame);
        bypassed_ = true;
    } else {
        // onResume() is called once, before the first frame drawn after a bypass, as the look was
        // not rendered meanwhile. bypassed_ starts false, so an instance's first frame does not
        // trigger it.
        if (bypassed_) {
            effect_->onResume();
            bypassed_ = false;
        }
        // personIndex_ and edgeSoftIndex_ are valid only for looks with analysis, so the flag is
        // tested first.
        if (usesAnalysis(look_) && effect_->wantsAnalysis(values_.data())) {
            const PersonMode mode = personModeOf(values_[static_cast<std::size_t>(personIndex_)]);
            subject_.process(analysisFrameOf(frame, pacing, mode,
                                             values_[static_cast<std::size_t>(edgeSoftIndex_)],
                                             (look_.flags & kFlagFaceDetection) != 0));
            frame.maskTexture = subject_.maskTexture();
            // In WholeFrame mode the analysis still runs and supplies the texture, but the look is
            // told it is not a person's mask.
            frame.maskIsPerson = mode != PersonMode::WholeFrame;
        }
        effect_->render(&frame);
    }
}

} // namespace fx
