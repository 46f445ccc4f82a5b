// An MP4 file of H.264 video written with libavcodec and libavformat.
// libx264 when the library has it; otherwise another H.264 encoder, and
// MPEG-4 Part 2 as the last resort.
#pragma once

#include "host/render/output/frame_sink.h"
#include "host/render/output/yuv_muxer.h"

#include <memory>
#include <string>

struct AVCodecContext;

namespace host {

class VideoEncoder : public FrameSink {
public:
    // width and height must be even. Null with a one-line reason when the
    // file cannot be created or no encoder opens.
    static std::unique_ptr<VideoEncoder> open(const std::string& path, int width, int height,
                                              double fps, std::string& error);
    ~VideoEncoder() override;

    // The encoder in use, e.g. "libx264".
    const std::string& encoderName() const { return encoderName_; }
    // True when the encoder is libx264.
    bool isPreferred() const { return encoderName_ == "libx264"; }

    // Alpha is dropped: the premultiplied colour is the picture over black.
    bool write(const FrameRows& premultiplied, std::string& error) override;
    bool finish(std::string& error) override;

private:
    VideoEncoder() = default;
    bool drain(std::string& error);

    std::string path_;
    std::string encoderName_;
    YuvMuxer muxer_;
    AVCodecContext* codec_ = nullptr;
    long long framesIn_ = 0;
    bool finished_ = false;
};

} // namespace host
