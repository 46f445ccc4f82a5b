// One plugin instance driven through plugMain in the order hosts use:
// 34 (initialise), 18 (instantiate), then parameters, tempo and frames,
// and 19 (release) at the end. Needs the GL context current throughout.
#pragma once

#include "ffgl/abi.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class PluginModule;

class Instance {
public:
    // Null with a reason when code 34 or code 18 fails.
    static std::unique_ptr<Instance> create(const PluginModule& module, int width, int height,
                                            std::string& error);
    // Releases the instance unless release() already did.
    ~Instance();

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    ffgl::FFInstanceID handle() const { return handle_; }

    // Codes 8, 9 and 7; values are host values, sent as float bits.
    ffgl::FFUInt32 setParameter(ffgl::FFUInt32 index, float value) const;
    float parameter(ffgl::FFUInt32 index) const;
    std::string parameterDisplay(ffgl::FFUInt32 index) const;

    // Code 38.
    ffgl::FFUInt32 setBeat(float bpm, float barPhase) const;

    // Code 17 with the given inputs (any count, also none) drawing into
    // hostFramebuffer, with the viewport set to the instance's size first, as
    // hosts do.
    ffgl::FFUInt32 process(const std::vector<ffgl::FFGLTextureStruct>& inputs,
                           std::uint32_t hostFramebuffer) const;
    ffgl::FFUInt32 process(const ffgl::FFGLTextureStruct& input,
                           std::uint32_t hostFramebuffer) const;

    // Code 23; later frames set the viewport to the new size.
    ffgl::FFUInt32 resize(int width, int height);

    // Code 19; later calls answer FF_FAIL without reaching the module.
    ffgl::FFUInt32 release();

private:
    Instance(const PluginModule& module, ffgl::FFInstanceID handle, int width, int height)
        : module_(module), handle_(handle), width_(width), height_(height) {}

    const PluginModule& module_;
    ffgl::FFInstanceID handle_;
    int width_;
    int height_;
};

// Code 18 reports failure as FF_FAIL in the low 32 bits of the pointer.
bool isFailedInstance(ffgl::FFInstanceID handle);

ffgl::FFGLViewportStruct viewportOf(int width, int height);

} // namespace host
