// Any still or video libavformat can open, decoded with libavcodec: the best
// video stream only (audio and the rest are skipped), frames in display
// order, the decoder drained at the end so the last frames are not lost.
#pragma once

#include "host/render/input/frame_source.h"
#include "host/render/input/stream_decoder.h"

#include <memory>
#include <string>

namespace host {

class VideoDecoder : public InputClip {
public:
    // Null with a one-line reason when the file is missing or holds no
    // decodable picture.
    static std::unique_ptr<VideoDecoder> open(const std::string& path, std::string& error);

    int width() const override;
    int height() const override;
    double frameRate() const override { return frameRate_; }
    double duration() const override { return still_ ? kForever : duration_; }
    // An image file rather than a clip: its one frame lasts for ever.
    bool isStill() const override { return still_; }
    void setOutputSize(int width, int height) override { stream_.setOutputSize(width, height); }

    ReadStatus next(SourceFrame& frame, std::string& error) override;

private:
    VideoDecoder() = default;

    std::string path_;
    PictureErrors errors_;
    StreamDecoder stream_;
    double frameRate_ = 0.0;
    double duration_ = -1.0;
    bool still_ = false;
};

} // namespace host
