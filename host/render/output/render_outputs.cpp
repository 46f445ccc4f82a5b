/*
 * Picks the frame sink that suits the target's kind, and stages the mask directory and the contact
 * sheet if the options name them. Sinks that write files are given the staged path, not the
 * user's. All temporaries are registered in the one StagedOutput, so a failure at a late step also
 * undoes the earlier ones. Nothing is moved into place here: that takes a later commit of staged.
 */
#include "host/render/output/render_outputs.h"

#include "host/render/output/png_sinks.h"
#include "host/render/output/raw_video_sink.h"
#include "host/render/output/video_encoder.h"

namespace host {
namespace {

// "mpeg4" is libavcodec's name for its MPEG-4 Part 2 encoder; the other candidates of VideoEncoder
// are H.264, so "libx264" gives "H.264, libx264".
std::string describeEncoder(const VideoEncoder& encoder) {
    const std::string& name = encoder.encoderName();
    return (name == "mpeg4" ? "MPEG-4 Part 2, " : "H.264, ") + name;
}

} // namespace

bool RenderOutputs::open(const RenderOptions& options, const OutputTarget& target, RenderPlan& plan,
                         const std::vector<ReplacedFiles>& replaced, std::string& error) {
    // The steps run in a lambda so that an early return from one of them still reaches the single
    // cleanup below.
    const bool opened = [&] {
        if (target.kind == OutputKind::PngFrames) {
            const auto directory =
                staged.stageDirectory(target.path, error, replacedIn(replaced, target.path));
            if (!directory) {
                return false;
            }
            frames = std::make_unique<PngFramesSink>(*directory, target.frameName);
        } else if (target.kind == OutputKind::Discard) {
            frames = std::make_unique<DiscardingSink>();
        } else if (target.kind == OutputKind::VirtualCamera) {
            // A device is written live; there is nothing to stage.
            frames = openVirtualCamera(target.path, plan.width, plan.height, plan.fps, error);
            if (!frames) {
                return false;
            }
            encoding = "YUV 4:2:0 (I420)";
        } else {
            const auto file = staged.stageFile(target.path, error);
            if (!file) {
                return false;
            }
            if (target.kind == OutputKind::SinglePng) {
                frames = std::make_unique<LastFramePngSink>(*file);
            } else {
                auto encoder = VideoEncoder::open(*file, plan.width, plan.height, plan.fps, error);
                if (!encoder) {
                    return false;
                }
                encoding = describeEncoder(*encoder);
                if (!encoder->isPreferred()) {
                    plan.notes.push_back("libx264 is not available in this libavcodec; "
                                         "encoding with " +
                                         encoder->encoderName() + " instead");
                }
                // The move comes last because the encoder's name and preference are read through
                // this pointer above.
                frames = std::move(encoder);
            }
        }
        if (!options.maskDir.empty()) {
            const auto directory = staged.stageDirectory(options.maskDir, error,
                                                         replacedIn(replaced, options.maskDir));
            if (!directory) {
                error = "mask directory: " + error;
                return false;
            }
            maskDirectory = *directory;
        }
        if (!options.sheet.empty()) {
            const auto file = staged.stageFile(options.sheet, error);
            if (!file) {
                return false;
            }
            sheetPath = *file;
        }
        return true;
    }();
    if (!opened) {
        // Name the files the user asked for, not their temporaries.
        error = staged.userPaths(error);
        // The sink goes first, so that it has let go of its file before the temporaries are
        // removed. discard() also has to follow userPaths(), which looks the paths up in the
        // entries that discard() clears.
        frames.reset();
        staged.discard();
    }
    return opened;
}

} // namespace host
