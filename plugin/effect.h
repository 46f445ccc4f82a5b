#pragma once

namespace fx {

struct FrameInfo;
struct PassObjects;

// How the shell drives a look. Implementations make no GL call outside
// initGL, releaseGL and render.
class Effect {
public:
    virtual ~Effect() = default;
    virtual bool initGL() = 0;
    virtual void releaseGL() = 0;
    // Draws into frame->hostFramebuffer, binding it, its viewport and every
    // other state the draw depends on itself.
    virtual void render(const FrameInfo* frame) = 0;
    // values: all current parameter values, indexed as the parameters are.
    virtual bool wantsAnalysis(const float* values) = 0;
    virtual void onResume() = 0;
    // The instance's shared pass objects, handed over before initGL; they
    // live until after releaseGL.
    virtual void usePassObjects(const PassObjects* objects) = 0;
};

} // namespace fx
