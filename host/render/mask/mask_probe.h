// Recovers the person mask an instance is using from its own drawing: the
// instance draws two extra frames with parameters that turn its output into
// a picture of the mask, then gets the user's values back.
#pragma once

#include "ffgl/abi.h"
#include "host/gl_helpers.h"
#include "host/image.h"
#include "host/parameter_catalog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class Instance;

class MaskProbe {
public:
    // Null with a reason when the plugin lacks a parameter the probe sets or
    // the float framebuffer cannot be made.
    static std::unique_ptr<MaskProbe> create(const ParameterCatalog& catalog, int width, int height,
                                             std::string& error);

    // Draws the two mask frames from input and restores every parameter it
    // touched, also on failure. "Person" and "Edge Soft" are left as they are.
    std::optional<GreyImage> capture(const Instance& instance, const ffgl::FFGLTextureStruct& input,
                                     std::string& error);

private:
    MaskProbe(std::vector<ParameterSetting> revealing, ParameterSetting negativeOn,
              ParameterSetting negativeOff, int width, int height);

    bool drawInto(const Instance& instance, const ffgl::FFGLTextureStruct& input,
                  ParameterSetting negative, std::vector<float>& pixels, std::string& error);

    std::vector<ParameterSetting> revealing_;
    ParameterSetting negativeOn_;
    ParameterSetting negativeOff_;
    HostFramebuffer target_;
};

} // namespace host
