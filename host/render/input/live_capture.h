// A live source read through libavdevice: a V4L2 camera, or a libavfilter
// source graph standing in for one. Its frames come at the source's pace and
// never end by themselves; their start times are the source's own
// timestamps, counted from the first frame. Ctrl-C (see interrupt.h) ends it.
#pragma once

#include "host/render/input/camera_options.h"
#include "host/render/input/frame_source.h"
#include "host/render/input/live_input.h"
#include "host/render/input/stream_decoder.h"

#include <memory>
#include <string>

namespace host {

class LiveCapture : public InputClip {
public:
    // Opens the source in the mode asked for. A camera that cannot give that
    // mode is refused; so is a filter graph, whose mode is its own.
    // Null with a one-line reason.
    static std::unique_ptr<LiveCapture> open(const LiveSourceName& source,
                                             const CameraRequest& request, std::string& error);

    int width() const override { return mode_.width; }
    int height() const override { return mode_.height; }
    // The rate the source settled on; 0 when it states none.
    double frameRate() const override { return mode_.fps; }
    double duration() const override { return -1.0; }
    bool isStill() const override { return false; }
    bool isLive() const override { return true; }
    void setOutputSize(int width, int height) override { stream_.setOutputSize(width, height); }

    // End once interrupted (or when a finite graph runs out); Failed when
    // the device goes away or stalls.
    ReadStatus next(SourceFrame& frame, std::string& error) override;

private:
    LiveCapture() = default;

    std::string label_;
    PictureErrors errors_;
    StreamDecoder stream_;
    CameraMode mode_;
};

// The InputClip form of LiveCapture::open; the build without libav refuses.
std::unique_ptr<InputClip> openLiveCapture(const LiveSourceName& source,
                                           const CameraRequest& request, std::string& error);

} // namespace host
