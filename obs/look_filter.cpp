/*
 * Runs the look on one OBS source each time OBS draws it. render() reads the source into input_,
 * then drawShared() runs the shell in OBS's own GL context, or drawCopied() sends the picture
 * through CopyPath when the device is not OpenGL or a setting forces it. nextFrame() keeps one
 * clock for both routes and hands the shell the waiting values. update() and tap() leave their
 * results under settingsLock_ for it. When a frame is not drawn, render() tells OBS to skip the
 * filter, so the source still shows.
 */
#include "obs/look_filter.h"

#include "fx/gl/frame_state_guard.h"
#include "fx/gl/gl.h"
#include "fx/gl/gl_loading.h"
#include "fx/gl/gl_state.h"
#include "fx/log.h"
#include "obs/copy_path.h"
#include "obs/log_lines.h"
#include "obs/look_properties.h"
#include "obs/renderer_bindings.h"
#include "plugin/effect_desc.h"

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <cmath>

namespace obsfilter {
namespace {

constexpr double kNanosecond = 1e-9;
// At or below this "Mix" the filter hands the source on untouched, as the
// shell's own bypass does.
constexpr float kBypassMix = 0.002f;

// Conditions the same for every filter in the process: said once.
LogOnce notOpenGl;
LogOnce noGl41;
LogOnce setUpFailed;
LogOnce notSdr;
LogOnce noOwnContext;

const char* const kPassingThrough = "; the source passes through unchanged";

// On an OpenGL device libobs returns a pointer to the texture's GL name; on other devices the
// object is something else. Call this on the shared route alone, after ensureSharedGl() has
// checked the device. 0 means no texture.
std::uint32_t glNameOf(gs_texture_t* texture) {
    const void* object = gs_texture_get_obj(texture);
    return object != nullptr ? *static_cast<const GLuint*>(object) : 0;
}

} // namespace

// settings_ is declared before shell_ and filled before the body runs, which update() relies on to
// read one value per setting.
LookFilter::LookFilter(obs_data_t* settings, obs_source_t* filter)
    : filter_(filter), settings_(settingsOf(fx::shellParams(fx::kEffectDesc))),
      shell_(fx::kEffectDesc) {
    update(settings);
}

LookFilter::~LookFilter() {
    releaseGraphics();
}

// Everything here is destroyed inside OBS's graphics context, CopyPath included, since its
// destructor frees OBS textures. Both states return to Untried, so a later render() would set
// everything up again.
void LookFilter::releaseGraphics() {
    obs_enter_graphics();
    if (glState_ == GlState::Ready) {
        shell_.releaseGL();
        fx::resetGlState();
    }
    copyPath_.reset();
    copyState_ = GlState::Untried;
    gs_texrender_destroy(input_);
    gs_texrender_destroy(output_);
    input_ = nullptr;
    output_ = nullptr;
    glState_ = GlState::Untried;
    obs_leave_graphics();
    fx::FlushLog();
}

// The values are read before the lock is taken, so the graphics thread waits for no more than a
// move and two small reads.
void LookFilter::update(obs_data_t* settings) {
    std::vector<float> values = shellValuesOf(settings, settings_);
    const std::lock_guard<std::mutex> guard(settingsLock_);
    pendingValues_ = std::move(values);
    bpm_ = std::clamp(obs_data_get_double(settings, kBpmKey), 0.0, kMaxBpm);
    forceCopy_ = obs_data_get_bool(settings, kForceCopyPathKey);
}

// The lock covers the tempo and the tap time together, so nextFrame() can't see one without the
// other. It is released before OBS's settings are touched. The first taps may give no tempo; their
// time is still kept, so the beat moves to them although "BPM" stays.
bool LookFilter::tap() {
    const std::uint64_t now = os_gettime_ns();
    std::optional<double> tempo;
    {
        const std::lock_guard<std::mutex> guard(settingsLock_);
        tempo = tapTempo_.tap(static_cast<double>(now) * kNanosecond);
        tapTime_ = now;
        if (tempo) {
            bpm_ = std::clamp(*tempo, 1.0, kMaxBpm);
            tempo = bpm_;
        }
    }
    if (!tempo) {
        return false;
    }
    obs_data_t* data = obs_source_get_settings(filter_);
    // The slider shows tenths: a tempo of 123.456 is stored as 123.5, while bpm_ keeps the finer
    // value until update() reads the settings again.
    obs_data_set_double(data, kBpmKey, std::round(*tempo * 10.0) / 10.0);
    obs_data_release(data);
    return true;
}

// Advances the clock, so call it once for each draw and before lastFrameTime_ is used as the
// shell's "now". The clock belongs to the filter, not to a shell, so changing between the two
// routes doesn't restart the animation.
fx::FrameInfo LookFilter::nextFrame(fx::EffectShell& shell, std::uint32_t width,
                                    std::uint32_t height) {
    std::uint64_t tapTime = 0;
    {
        const std::lock_guard<std::mutex> guard(settingsLock_);
        // Values go over by position, and all of them each time, so a shell just made by the copy
        // path gets the full set.
        for (std::size_t i = 0; i < pendingValues_.size(); ++i) {
            shell.setValue(i, pendingValues_[i]);
        }
        bpmNow_ = static_cast<float>(bpm_);
        tapTime = tapTime_;
        // Taking the tap clears it, so one press shifts the beat once.
        tapTime_ = 0;
    }
    // OBS's frame time: the same for every draw of one frame (a source in
    // the preview and the program is drawn twice).
    const std::uint64_t frameTime = obs_get_video_frame_time();
    // A second draw of the same frame gives step 0 and leaves time and beats where they were. The
    // comparison also keeps the unsigned subtraction from wrapping if the frame time runs
    // backwards.
    const double step = started_ && frameTime >= lastFrameTime_
                            ? static_cast<double>(frameTime - lastFrameTime_) * kNanosecond
                            : 0.0;
    // After a pause, such as a spell at "Mix" 0 when no clock runs, the cap makes the animation go
    // on from near where it stopped instead of jumping.
    const double delta = started_ ? std::min(step, fx::kMaxFrameDelta) : fx::kFirstFrameDelta;
    if (started_) {
        time_ += delta;
    }
    // At 120 BPM a step of 0.02 s adds 0.02 * 120 / 60 = 0.04 beats; at 0 BPM the beats stand
    // still.
    beats_ += delta * static_cast<double>(bpmNow_) / 60.0;
    if (tapTime != 0) {
        // The tap lands on a beat: the count from the nearest whole beat.
        const double since =
            frameTime > tapTime ? static_cast<double>(frameTime - tapTime) * kNanosecond : 0.0;
        // With beats_ at 7.3 and a tap 0.05 s ago at 120 BPM, the count becomes 7 + 0.1 = 7.1.
        // From 7.6 it would become 8.1.
        beats_ = std::round(beats_) + since * static_cast<double>(bpmNow_) / 60.0;
    }
    started_ = true;
    lastFrameTime_ = frameTime;
    // Four beats make a bar: 7.1 beats are 1.775 bars, so barPhase is 0.775.
    const double bars = beats_ / 4.0;
    return {.width = static_cast<std::int32_t>(width),
            .height = static_cast<std::int32_t>(height),
            .time = time_,
            .deltaTime = delta,
            .bpm = bpmNow_,
            .barPhase = static_cast<float>(bars - std::floor(bars)),
            .beats = beats_};
}

bool LookFilter::ensureSharedGl() {
    if (glState_ != GlState::Untried) {
        return glState_ == GlState::Ready;
    }
    // Failed is set in advance, so each early return below leaves it in place and later frames
    // don't repeat the set-up. releaseGraphics() puts it back to Untried.
    glState_ = GlState::Failed;
    if (gs_get_device_type() != GS_DEVICE_OPENGL) {
        notOpenGl(std::string("OBS does not render with OpenGL here") + kPassingThrough);
        return false;
    }
    std::string reason;
    if (!fx::loadGlEntryPoints(reason)) {
        noGl41("no OpenGL 4.1 in OBS's context: " + reason + kPassingThrough);
        return false;
    }
    output_ = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    bool ready = output_ != nullptr;
    if (ready) {
        // obsBindings lives until the end of this block, so its destructor runs after both
        // initGL() and the state reset.
        const RendererBindings obsBindings;
        ready = shell_.initGL();
        fx::resetGlState();
    }
    if (!ready) {
        setUpFailed(std::string("the look's OpenGL set-up failed") + kPassingThrough);
        return false;
    }
    glState_ = GlState::Ready;
    return true;
}

// Tried once, like the shared set-up, but with a state of its own: a failure on one route doesn't
// rule out the other. Ready implies that copyPath_ is not null, which drawCopied() depends on.
bool LookFilter::ensureCopyPath() {
    if (copyState_ == GlState::Untried) {
        copyPath_ = std::make_unique<CopyPath>();
        std::string reason;
        copyState_ = copyPath_->start(reason) ? GlState::Ready : GlState::Failed;
        if (copyState_ == GlState::Failed) {
            noOwnContext("no OpenGL 4.1 context of the module's own: " + reason + kPassingThrough);
            copyPath_.reset();
        }
    }
    return copyState_ == GlState::Ready;
}

void LookFilter::render() {
    fx::FlushLog();
    obs_source_t* target = obs_filter_get_target(filter_);
    obs_source_t* parent = obs_filter_get_parent(filter_);
    const std::uint32_t width = target != nullptr ? obs_source_get_base_width(target) : 0;
    const std::uint32_t height = target != nullptr ? obs_source_get_base_height(target) : 0;
    const float mix = [this] {
        const std::lock_guard<std::mutex> guard(settingsLock_);
        // A negative index turns into a huge size_t and fails the range test, so a missing "Mix"
        // counts as 1 and the look is drawn.
        const auto index = static_cast<std::size_t>(shell_.mixParam());
        return index < pendingValues_.size() ? pendingValues_[index] : 1.0f;
    }();
    bool copy = false;
    {
        const std::lock_guard<std::mutex> guard(settingsLock_);
        copy = forceCopy_;
    }
    // OBS draws with Direct3D or Metal: the frame goes through the module's
    // own context.
    copy = copy || gs_get_device_type() != GS_DEVICE_OPENGL;
    if (target == nullptr || parent == nullptr || width == 0 || height == 0) {
        noPicture_("the source has no picture yet (size 0); nothing to draw");
        obs_source_skip_video_filter(filter_);
        return;
    }
    // The bypass test comes first, so a filter standing at "Mix" 0 sets up no GL at all.
    if (mix <= kBypassMix || (copy ? !ensureCopyPath() : !ensureSharedGl())) {
        obs_source_skip_video_filter(filter_);
        return;
    }
    const enum gs_color_space wanted[] = {GS_CS_SRGB};
    if (obs_source_get_color_space(target, 1, wanted) != GS_CS_SRGB) {
        notSdr(std::string("the look draws SDR (sRGB) sources only, this one is HDR") +
               kPassingThrough);
        obs_source_skip_video_filter(filter_);
        return;
    }
    if (input_ == nullptr) {
        input_ = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    }
    // If the source can't be rendered, neither draw function runs and the clock stays put.
    const bool drawn = renderSource(target, parent, width, height, !copy) &&
                       (copy ? drawCopied(width, height) : drawShared(width, height));
    if (!drawn) {
        obs_source_skip_video_filter(filter_);
    }
    fx::FlushLog();
}

bool LookFilter::renderSource(obs_source_t* target, obs_source_t* parent, std::uint32_t width,
                              std::uint32_t height, bool bottomRowFirst) {
    // libobs refuses a second begin on a texrender until it has been reset, so this is needed for
    // every draw.
    gs_texrender_reset(input_);
    if (input_ == nullptr || !gs_texrender_begin(input_, width, height)) {
        return false;
    }
    gs_blend_state_push();
    // Over the transparent clear, a straight colour of 0.8 at alpha 0.5 lands as 0.4 with alpha
    // 0.5, which is premultiplied. Alpha has its own factor ONE because GS_BLEND_SRCALPHA would
    // square it to 0.25.
    gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
                               GS_BLEND_INVSRCALPHA);
    vec4 clear{};
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    // Bottom row first, as a GL host's texture, for the look to draw in
    // OBS's context: the result goes back flipped.
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if (bottomRowFirst) {
        gs_ortho(0.0f, w, h, 0.0f, -100.0f, 100.0f);
    } else {
        gs_ortho(0.0f, w, 0.0f, h, -100.0f, 100.0f);
    }
    // A source that draws with the effect OBS hands it gets the default one
    // from libobs; any other (custom drawing, asynchronous frames, the next
    // filter) draws itself.
    const std::uint32_t flags = obs_source_get_output_flags(parent);
    if (target == parent && (flags & (OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_ASYNC)) == 0) {
        obs_source_default_render(target);
    } else {
        obs_source_video_render(target);
    }
    gs_blend_state_pop();
    gs_texrender_end(input_);
    return true;
}

bool LookFilter::drawShared(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t inputTexture = glNameOf(gs_texrender_get_texture(input_));
    // This precedes the checks below, so the clock moves on even when the frame then fails.
    fx::FrameInfo frame = nextFrame(shell_, width, height);
    gs_texrender_reset(output_);
    if (inputTexture == 0 || !gs_texrender_begin(output_, width, height)) {
        return false;
    }
    {
        // Both guards must end before gs_texrender_end(). Locals are destroyed in reverse order,
        // so frameState goes first and obsBindings last.
        const RendererBindings obsBindings;
        frame.inputTexture = inputTexture;
        frame.hostFramebuffer = obsBindings.drawFramebuffer();
        const fx::FrameStateGuard frameState(frame.hostFramebuffer);
        shell_.render(frame, {.now = static_cast<double>(lastFrameTime_) * kNanosecond});
    }
    gs_texrender_end(output_);
    drawResult(gs_texrender_get_texture(output_), width, height, true);
    return true;
}

bool LookFilter::drawCopied(std::uint32_t width, std::uint32_t height) {
    const fx::FrameInfo frame = nextFrame(copyPath_->shell(), width, height);
    std::string reason;
    gs_texture_t* result =
        copyPath_->draw(gs_texrender_get_texture(input_), frame,
                        static_cast<double>(lastFrameTime_) * kNanosecond, reason);
    if (result == nullptr) {
        // The first failure of this filter is logged with its reason; later ones are silent, even
        // for another reason.
        copyFailed_("a frame could not go through the module's own context: " + reason +
                    "; such frames pass through");
        return false;
    }
    drawResult(result, width, height, false);
    return true;
}

void LookFilter::drawResult(gs_texture_t* texture, std::uint32_t width, std::uint32_t height,
                            bool bottomRowFirst) {
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_eparam_t* image = gs_effect_get_param_by_name(effect, "image");
    // The bytes are sRGB: read decoded and written encoded, they arrive as
    // they are.
    const bool previous = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_effect_set_texture_srgb(image, texture);
    while (gs_effect_loop(effect, "Draw")) {
        // The flip undoes the bottom-up order of the shared route; the copy route's rows are
        // already top-down.
        gs_draw_sprite(texture, bottomRowFirst ? GS_FLIP_V : 0, width, height);
    }
    // The earlier setting is put back because whatever OBS draws next shares this state.
    gs_enable_framebuffer_srgb(previous);
}

} // namespace obsfilter
