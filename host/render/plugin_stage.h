// What a run draws with: one plugin instance at the output size, as a host
// makes for a layer, with the --param values set; the texture the input
// goes into and the host framebuffer the plugin draws into, with the pixel
// buffers the frames go in and out through.
#pragma once

#include "host/gl_helpers.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/render/render_args.h"
#include "host/render/render_plan.h"
#include "host/render/run_status.h"
#include "host/render/transfer/frame_readback.h"
#include "host/render/transfer/frame_upload.h"

#include <memory>
#include <optional>
#include <vector>

namespace host {

struct PluginStage {
    std::unique_ptr<Instance> instance;
    std::unique_ptr<HostTexture> texture;
    std::unique_ptr<HostFramebuffer> target;
    std::unique_ptr<FrameUpload> upload;
    std::unique_ptr<FrameReadback> readback;
};

// The GL context must be current. defaults, when given, gets each catalog
// parameter's value as the new instance has it, before --param;
// readbackBuffers is how many frames read back stay valid at once (see
// FrameReadback). The failure of whichever step fails.
std::optional<RenderFailure> openStage(const RenderOptions& options, const RenderPlan& plan,
                                       const PluginModule& module, const ParameterCatalog& catalog,
                                       PluginStage& stage, std::vector<float>* defaults = nullptr,
                                       int readbackBuffers = 1);

} // namespace host
