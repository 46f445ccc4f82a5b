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

    // A read or decode fault after the first frame ends the clip there (End,
    // with cutShort saying why) once the decoder has given what it holds.
    ReadStatus next(SourceFrame& frame, std::string& error) override;
    std::optional<InputCutShort> cutShort() const override;

private:
    VideoDecoder() = default;
    // End instead of Failed when frames came before the fault.
    bool endAtFault(const std::string& reason);

    std::string path_;
    PictureErrors errors_;
    StreamDecoder stream_;
    double frameRate_ = 0.0;
    double duration_ = -1.0;
    bool still_ = false;
    long long given_ = 0; // frames returned so far
    std::optional<InputCutShort> cutShort_;
};

} // namespace host
