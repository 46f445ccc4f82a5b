// Output size, frame rate and length of a render, worked out from the
// command line and what the input turned out to be.
#pragma once

#include "host/render/output/output_target.h"
#include "host/render/render_args.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct InputFacts {
    int width = 0;
    int height = 0;
    double frameRate = 0.0; // 0: the file states none
    double duration = -1.0; // seconds; negative unknown; kForever for a still
    bool still = false;
    bool live = false; // a camera: paced by the device, never ending by itself
};

struct RenderPlan {
    int width = 0;
    int height = 0;
    double fps = kDefaultFps;
    std::optional<long long> maxFrames; // empty: until the video ends
    long long expectedFrames = 0;       // 0: unknown
    std::vector<std::string> notes;     // things the user should know
    bool live = false;                  // Ctrl-C ends the run and keeps what it wrote
};

RenderPlan planRender(const RenderOptions& options, const InputFacts& input, OutputKind output);

} // namespace host
