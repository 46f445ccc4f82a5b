/*
 * Works out size, then frame rate, then length; the rate has to be settled before the length,
 * because seconds are turned into frames with plan.fps. What the user asked for goes before what
 * the input states, and defaults come last. Adjustments worth telling the user about are collected
 * in plan.notes.
 */
#include "host/render/render_plan.h"

#include "host/render/input/clip_player.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// H.264 in 4:2:0 needs both sides even.
int evenDown(int side) {
    // 641 becomes 640. A side of 1 would become 0, hence the lower limit of 2.
    return std::max(2, side - side % 2);
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

RenderPlan planRender(const RenderOptions& options, const InputFacts& input, OutputKind output) {
    RenderPlan plan;
    plan.width = options.width > 0 ? options.width : input.width;
    plan.height = options.height > 0 ? options.height : input.height;
    // Other output kinds keep odd sides as they are.
    const bool subsampled = output == OutputKind::Video || output == OutputKind::VirtualCamera;
    if (subsampled &&
        (plan.width != evenDown(plan.width) || plan.height != evenDown(plan.height))) {
        const int width = evenDown(plan.width);
        const int height = evenDown(plan.height);
        plan.notes.push_back(
            std::string(output == OutputKind::Video ? "H.264" : "a virtual camera's YUV 4:2:0") +
            " needs even sides: rendering " + sizeText(plan.width, plan.height) + " as " +
            sizeText(width, height));
        plan.width = width;
        plan.height = height;
    }

    // When no branch sets a rate, plan.fps keeps its initial kDefaultFps; a still gets no note
    // about that.
    if (options.fps) {
        plan.fps = *options.fps;
    } else if (input.frameRate > 0.0) {
        plan.fps = input.frameRate;
    } else if (!input.still) {
        plan.notes.push_back("the input states no frame rate; using " +
                             std::to_string(static_cast<int>(kDefaultFps)) + " fps");
    }

    std::optional<double> seconds = options.seconds;
    // In a window a still plays until the window is closed.
    if (input.still && !options.frames && !seconds && !options.window) {
        seconds = kDefaultStillSeconds;
    }
    if (options.frames) {
        plan.maxFrames = *options.frames;
    }
    if (seconds) {
        // At least one frame, however short the time asked for.
        const long long count = std::max(1LL, outputFrameCount(*seconds, plan.fps));
        // With both limits given the smaller wins: --frames 100 against 120 frames' worth of
        // seconds gives 100.
        plan.maxFrames = plan.maxFrames ? std::min(*plan.maxFrames, count) : count;
    }

    long long clipFrames = 0;
    // Stills and unknown (negative) durations leave clipFrames at 0, which stands for unknown
    // below.
    if (!input.still && input.duration > 0.0) {
        clipFrames = outputFrameCount(input.duration, plan.fps);
    }
    // The smaller is taken only when both are known; a plain minimum would let an unknown 0 win
    // over a real limit.
    if (plan.maxFrames && clipFrames > 0) {
        plan.expectedFrames = std::min(*plan.maxFrames, clipFrames);
    } else {
        plan.expectedFrames = plan.maxFrames ? *plan.maxFrames : clipFrames;
    }
    plan.live = input.live;
    if (input.live && !plan.maxFrames) {
        plan.notes.push_back("a live input runs until Ctrl-C (or use --seconds or --frames)");
    }
    if (options.fast) {
        plan.notes.push_back("--fast: frames are not paced, so the plugin's clock, its flips "
                             "and its analysis run at a different speed than live");
    }
    return plan;
}

} // namespace host
