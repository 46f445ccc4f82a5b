// The part of the copy path that knows nothing of libobs: a shell of its own
// in a GL context of the module's own, a frame in memory drawn there and read
// back. CopyPath (copy_path.h) feeds it from OBS's stage surface and hands its
// result back as an OBS texture; the Windows tests drive it directly under
// Wine. Used on one thread at a time, with any context or none current there.
#pragma once

#include "frei0r/gpu_frame.h"
#include "obs/own_context.h"
#include "plugin/effect_desc.h"
#include "plugin/effect_shell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace obsfilter {

class OwnContextLook {
public:
    // How the context is made: OwnContext::create, unless a test says otherwise.
    using ContextMaker = std::function<std::unique_ptr<OwnContext>(std::string& reason)>;

    explicit OwnContextLook(ContextMaker makeContext = &OwnContext::create);
    ~OwnContextLook();
    OwnContextLook(const OwnContextLook&) = delete;
    OwnContextLook& operator=(const OwnContextLook&) = delete;

    // The context and the look made once; false with the reason.
    bool start(std::string& reason);
    fx::EffectShell& shell() { return shell_; }

    // Makes the frame width x height, if it is not already; false with the
    // reason. The input then holds width * height pixels, rows top-down.
    bool resize(std::uint32_t width, std::uint32_t height, std::string& reason);
    std::uint32_t* input() { return in_.data(); }

    // The look of the input (of frame's size, as resized), rows top-down;
    // null with the reason when the frame could not be drawn.
    const std::uint32_t* draw(const fx::FrameInfo& frame, double now, std::string& reason);

private:
    ContextMaker makeContext_;
    fx::EffectShell shell_{fx::kEffectDesc};
    std::unique_ptr<OwnContext> context_;
    frei0r::GpuFrame frame_;
    bool frameMade_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint32_t> in_;
    std::vector<std::uint32_t> out_;
};

} // namespace obsfilter
