// The effect as every host layer drives it: the look's parameters plus the
// shell's ("Mix", and "Person" and "Edge Soft" for looks that use the person
// analysis), the bypass copy, the analysis and the look itself. It knows no
// host interface: the FFGL layer and the frei0r layer each turn their host's
// calls into values and frames for it.
#pragma once

#include "fx/effect/param_desc.h"
#include "fx/gl/pass_objects.h"
#include "fx/gl/program.h"
#include "fx/gl/render_target.h"
#include "fx/subject/subject.h"
#include "plugin/frame_info.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx {

class Effect;

// How a host layer wants the analysis of a frame paced; the frame itself
// travels in its fx::FrameInfo.
struct AnalysisPacing {
    double now = 0.0; // the clock the analysis paces its read-backs by, seconds
    // Wait for this frame's own analysis (a file render) instead of taking
    // the newest result without waiting (a live host).
    bool exact = false;
    // The frame does not follow the previous one (a seek): smoothing starts again.
    bool cut = false;
};

struct EffectDesc;

// The look's parameters, then the shell's, in the order hosts list them.
std::vector<ParamDesc> shellParams(const EffectDesc& look);

class EffectShell {
public:
    // The shell of the look `look` describes; the descriptor outlives it.
    explicit EffectShell(const EffectDesc& look);
    ~EffectShell();
    EffectShell(const EffectShell&) = delete;
    EffectShell& operator=(const EffectShell&) = delete;

    // The look's parameters, then the shell's, in the order hosts list them.
    const std::vector<ParamDesc>& params() const { return params_; }
    std::int32_t mixParam() const { return mixIndex_; }
    std::int32_t personParam() const { return personIndex_; }
    std::int32_t edgeSoftParam() const { return edgeSoftIndex_; }

    // Clamps to the parameter's range; false for an unknown index or a value
    // that is not a number.
    bool setValue(std::size_t index, float value);
    float value(std::size_t index) const { return index < values_.size() ? values_[index] : 0.0f; }

    // Needs the context current; false when anything could not be made.
    bool initGL();
    void releaseGL();
    bool glReady() const { return glReady_ && effect_ != nullptr; }

    // Draws the frame into frame.hostFramebuffer, inside the frame's
    // rectangle and nowhere else; the caller draws it inside an
    // fx::FrameStateGuard, which leaves the host's state as it should. The host
    // layer fills what its host hands over (size, rectangle, clock, tempo,
    // input and framebuffer); the shell adds the frame count, the mask, the
    // analysis, the parameters and "Mix".
    void render(FrameInfo frame, const AnalysisPacing& pacing);

    std::int64_t framesRendered() const { return frameCounter_; }
    const Subject& analysis() const { return subject_; }

private:
    void beginHostPass(const FrameInfo& frame, Program& program, std::uint32_t texture);
    void copyInput(const FrameInfo& frame);
    // Draws the frame into its own rectangle of its framebuffer.
    void drawFrame(FrameInfo& frame, const AnalysisPacing& pacing);
    // Copies the picture drawn into placed_ into the host's rectangle.
    void place(const FrameInfo& frame);

    const EffectDesc& look_;
    std::vector<ParamDesc> params_;
    std::vector<float> values_;
    std::int32_t mixIndex_ = -1;
    std::int32_t personIndex_ = -1;
    std::int32_t edgeSoftIndex_ = -1;
    Effect* effect_ = nullptr;
    Subject subject_;
    bool bypassed_ = false;
    std::int64_t frameCounter_ = 0;

    // GPU objects of the shell, built by initGL and released by releaseGL;
    // passObjects_ are the instance's, shared with the look and the analysis.
    PassObjects passObjects_;
    Program copyProgram_;
    // For a host rectangle that does not start at the framebuffer's corner:
    // the picture is drawn at the origin of this target, exactly as for a
    // host at the origin (a rasteriser interpolates at other offsets with
    // other rounding), then copied texel for texel. Floats, so that the
    // copy is exact into any host format.
    RenderTarget placed_;
    Program placeProgram_;
    bool glReady_ = false;
};

} // namespace fx
