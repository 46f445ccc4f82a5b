// Uncompressed pictures handed frame by frame to a libavformat muxer: the
// V4L2 output device muxer ("v4l2") for a virtual camera, or the raw muxer
// ("rawvideo"), which writes the very same bytes to a file and so stands in
// for a device where there is none.
//
// Pictures go out as planar YUV 4:2:0 (I420, V4L2 "YU12"), BT.601 colours in
// limited range: the format browsers, OBS and video-call programs all take
// from a v4l2loopback camera.
#pragma once

#include "host/render/output/frame_sink.h"
#include "host/render/output/yuv_muxer.h"

#include <memory>
#include <string>

namespace host {

class RawVideoSink : public FrameSink {
public:
    // width and height must be even. Null when the muxer or the place
    // refuses; error says why and status holds libav's code (0 when the
    // failure was not libav's).
    static std::unique_ptr<RawVideoSink> open(const std::string& muxer, const std::string& path,
                                              int width, int height, double fps, std::string& error,
                                              int& status);
    ~RawVideoSink() override;

    // Alpha is dropped: the premultiplied colour is the picture over black.
    bool write(const FrameRows& premultiplied, std::string& error) override;
    bool finish(std::string& error) override;

private:
    RawVideoSink() = default;

    std::string path_;
    YuvMuxer muxer_;
    int frameBytes_ = 0;
    int fpsNum_ = 0;
    int fpsDen_ = 1;
    long long framesIn_ = 0;
    bool finished_ = false;
};

// A virtual camera at a V4L2 output device (-o /dev/video10). Null with a
// one-line reason that says what the device is missing.
std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int width, int height,
                                             double fps, std::string& error);

} // namespace host
