// Everything a render writes, opened under temporary names before the first
// frame so that an unwritable place is reported before any work is done.
#pragma once

#include "host/render/output/frame_sink.h"
#include "host/render/output/output_checks.h"
#include "host/render/output/output_target.h"
#include "host/render/output/staged_output.h"
#include "host/render/render_args.h"
#include "host/render/render_plan.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

struct RenderOutputs {
    StagedOutput staged;
    std::unique_ptr<FrameSink> frames;
    std::string encoding;      // the video's codec and encoder; empty for PNG
    std::string maskDirectory; // staged; empty without --mask-out
    std::string sheetPath;     // staged; empty without --sheet

    // False with a one-line reason; whatever was staged is removed again.
    // The replaced files go when the new ones are moved into place.
    bool open(const RenderOptions& options, const OutputTarget& target, RenderPlan& plan,
              const std::vector<ReplacedFiles>& replaced, std::string& error);
};

} // namespace host
