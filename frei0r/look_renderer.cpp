// The renderer of quillo_mosaic.so: the effect shell with the look, on the
// host's time. A file render asks for frames in any order and as fast as it
// can, and must give the same bytes every time, so each frame waits for its
// own analysis, the clock and the beat are the host's time, and a step back
// or a jump in it (a seek) starts the smoothing again as a cut does.
#include "effects/mosaic/mosaic.h"
#include "frei0r/frame_renderer.h"
#include "frei0r/look_parameters.h"
#include "frei0r/parameters.h"
#include "plugin/effect_desc.h"
#include "plugin/effect_shell.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The frei0r module's one look.
const fx::EffectDesc& fx::kEffectDesc = mosaic::kMosaicDesc;

namespace frei0r {
namespace {

// A step forward longer than this is a seek, not the next frame.
constexpr double kSeekGap = 1.0;
constexpr double kBeatsPerBar = 4.0;
// Times beyond this (about three years) are no times at all.
constexpr double kLongestTime = 1e8;
constexpr double kUntimedStep = 1.0 / 25.0;

class LookRenderer final : public FrameRenderer {
public:
    bool initGL() override { return shell_.initGL(); }
    void releaseGL() override { shell_.releaseGL(); }

    bool render(const FrameInput& input, const fx::RenderTarget& target) override {
        if (!shell_.glReady()) {
            return false;
        }
        const std::vector<fx::ParamDesc>& params = shell_.params();
        if (input.params.size() < params.size() + 2) {
            return false;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            shell_.setValue(i, shellValueOf(params[i], input.params[i]));
        }
        const double bpm = bpmOf(input.params[params.size()]);
        const float seed = seedOf(input.params[params.size() + 1]);

        // A host that has no time for a frame (FFmpeg passes its "no
        // timestamp" value) gets frames 1/25 s apart.
        const double time = std::isfinite(input.time) && std::fabs(input.time) < kLongestTime
                                ? input.time
                                : (started_ ? lastTime_ + kUntimedStep : 0.0);
        const double step = time - lastTime_;
        const bool first = !started_;
        const bool cut = !first && (step < 0.0 || step > kSeekGap);
        const double delta =
            first || cut ? fx::kFirstFrameDelta : std::min(step, fx::kMaxFrameDelta);
        started_ = true;
        lastTime_ = time;

        const double beats = std::max(0.0, time) * bpm / 60.0;
        const double bars = beats / kBeatsPerBar;
        shell_.render({.width = input.width,
                       .height = input.height,
                       .time = time,
                       .deltaTime = delta,
                       .bpm = static_cast<float>(bpm),
                       .barPhase = static_cast<float>(bars - std::floor(bars)),
                       .beats = beats,
                       .seed = seed,
                       .inputTexture = input.texture,
                       .hostFramebuffer = target.fbo},
                      {.now = time, .exact = true, .cut = cut});
        return true;
    }

private:
    fx::EffectShell shell_{fx::kEffectDesc};
    bool started_ = false;
    double lastTime_ = 0.0;
};

} // namespace

std::unique_ptr<FrameRenderer> makeFrameRenderer() {
    return std::make_unique<LookRenderer>();
}

} // namespace frei0r
