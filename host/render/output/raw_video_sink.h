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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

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
    bool write(const Image& premultiplied, std::string& error) override;
    bool finish(std::string& error) override;

private:
    RawVideoSink() = default;

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* toYuv_ = nullptr;
    // swscale's vector code reads past the end of rows; it gets room here.
    std::vector<std::uint8_t> padded_;
    int frameBytes_ = 0;
    int fpsNum_ = 0;
    int fpsDen_ = 1;
    long long framesIn_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
};

// A virtual camera at a V4L2 output device (-o /dev/video10). Null with a
// one-line reason that says what the device is missing.
std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int width, int height,
                                             double fps, std::string& error);

} // namespace host
