/*
 * Takes one mask per drawn frame through probe_, saves it as a numbered PNG, then compares it with
 * the mask kept in previous_ to count the changes.
 */
#include "host/render/mask/mask_recorder.h"

#include "host/image_io.h"
#include "host/render/output/output_target.h"

#include <filesystem>

namespace host {

std::optional<RenderFailure> MaskRecorder::record(const Instance& instance,
                                                  const ffgl::FFGLTextureStruct& input,
                                                  long long frame) {
    std::string error;
    auto mask = probe_->capture(instance, input, error);
    if (!mask) {
        return RenderFailure{kExitFailure, error};
    }
    const std::string name = kMaskFileNames.nameOf(static_cast<int>(frame));
    if (!savePng((std::filesystem::path(directory_) / name).string(), *mask, error)) {
        return RenderFailure{kExitUsage, error};
    }
    // The first mask has no predecessor and is not counted: masks A, A, B give one change.
    if (previous_ && previous_->values != mask->values) {
        ++changes_;
    }
    previous_ = std::move(*mask);
    return std::nullopt;
}

} // namespace host
