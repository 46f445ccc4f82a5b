// One "Quillo Mosaic" filter on one source: the effect shell with the look,
// drawn live on OBS's graphics thread. The settings come from OBS's UI
// thread; the frames, the clock (OBS's frame time) and every GL call from
// its graphics thread.
#pragma once

#include "obs/log_lines.h"
#include "obs/look_settings.h"
#include "obs/tap_tempo.h"
#include "plugin/effect_shell.h"

#include <obs.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace obsfilter {

class CopyPath;

class LookFilter {
public:
    LookFilter(obs_data_t* settings, obs_source_t* filter);
    ~LookFilter();
    LookFilter(const LookFilter&) = delete;
    LookFilter& operator=(const LookFilter&) = delete;

    // The settings OBS's UI thread hands over; the next frame takes them.
    void update(obs_data_t* settings);
    // A press of "Tap Tempo": the tempo of the last taps, and the beat on
    // the newest one. True when "BPM" changed (the view shows it).
    bool tap();
    // On the graphics thread, for each time OBS draws the source.
    void render();

    const std::vector<Setting>& settings() const { return settings_; }

private:
    enum class GlState { Untried, Ready, Failed };

    // The source's picture as it stands under this filter, into input_,
    // rows bottom-up as GL's textures have them.
    // Bottom row first for the shared path, top row first (OBS's way, which
    // the copy path reads) otherwise.
    bool renderSource(obs_source_t* target, obs_source_t* parent, std::uint32_t width,
                      std::uint32_t height, bool bottomRowFirst);
    bool ensureSharedGl();
    bool ensureCopyPath();
    // False: the frame passes through.
    bool drawShared(std::uint32_t width, std::uint32_t height);
    bool drawCopied(std::uint32_t width, std::uint32_t height);
    void drawResult(gs_texture_t* texture, std::uint32_t width, std::uint32_t height,
                    bool bottomRowFirst);
    // The frame's clock, and the values the UI thread last gave into shell.
    fx::FrameInfo nextFrame(fx::EffectShell& shell, std::uint32_t width, std::uint32_t height);
    void releaseGraphics();

    obs_source_t* filter_;
    std::vector<Setting> settings_;
    fx::EffectShell shell_;

    std::mutex settingsLock_;
    std::vector<float> pendingValues_;
    double bpm_ = kDefaultBpm;
    bool forceCopy_ = false;
    TapTempo tapTempo_;
    std::uint64_t tapTime_ = 0; // OBS's clock of the newest counted tap, ns; 0: none waiting

    // Graphics thread only.
    GlState glState_ = GlState::Untried;
    gs_texrender_t* input_ = nullptr;
    gs_texrender_t* output_ = nullptr;
    std::unique_ptr<CopyPath> copyPath_;
    GlState copyState_ = GlState::Untried;
    // Said once by each filter.
    LogOnce noPicture_;
    LogOnce copyFailed_;
    bool started_ = false;
    std::uint64_t lastFrameTime_ = 0;
    double time_ = 0.0;
    double beats_ = 0.0;
    float bpmNow_ = static_cast<float>(kDefaultBpm);
};

// The filter's obs_source_info, registered by the module at load time.
void registerLookFilter();

inline constexpr const char* kFilterId = "quillo_mosaic_filter";

} // namespace obsfilter
