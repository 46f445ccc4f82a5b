// --mask-out: each drawn frame's person mask, recovered by a MaskProbe,
// written as DIR/mask_00000.png onwards, and a count of the frames whose
// mask differs from the one before: the moments new analysis results
// reached the drawing.
#pragma once

#include "host/render/mask/mask_probe.h"
#include "host/render/run_status.h"

#include <memory>
#include <optional>
#include <string>

namespace host {

class MaskRecorder {
public:
    MaskRecorder(std::unique_ptr<MaskProbe> probe, std::string directory)
        : probe_(std::move(probe)), directory_(std::move(directory)) {}

    // Recovers and writes frame's mask; the failure when either goes wrong.
    std::optional<RenderFailure> record(const Instance& instance,
                                        const ffgl::FFGLTextureStruct& input, long long frame);

    long long changes() const { return changes_; }

private:
    std::unique_ptr<MaskProbe> probe_;
    std::string directory_;
    std::optional<GreyImage> previous_;
    long long changes_ = 0;
};

} // namespace host
