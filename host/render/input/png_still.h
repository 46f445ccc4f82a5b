// A PNG file as a one-frame clip, read with libpng so that palette, grey and
// 16-bit files come out exactly as the image tests expect.
#pragma once

#include "host/render/input/frame_source.h"

#include <memory>
#include <string>

namespace host {

class PngStill : public InputClip {
public:
    static std::unique_ptr<PngStill> open(const std::string& path, std::string& error);

    int width() const override { return image_.width; }
    int height() const override { return image_.height; }
    double frameRate() const override { return 0.0; }
    double duration() const override { return kForever; }
    bool isStill() const override { return true; }
    void setOutputSize(int width, int height) override;

    ReadStatus next(SourceFrame& frame, std::string& error) override;

private:
    explicit PngStill(Image image) : image_(std::move(image)) {}

    Image image_;
    int outWidth_ = 0;
    int outHeight_ = 0;
    bool given_ = false;
};

// True when the file starts with the PNG signature.
bool looksLikePng(const std::string& path);

// The input as a clip: PNG files through libpng, everything else through
// libavformat. Null with a one-line reason.
std::unique_ptr<InputClip> openInputClip(const std::string& path, std::string& error);

} // namespace host
