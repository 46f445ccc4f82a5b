/*
 * Gives a PNG file as a clip of one picture, and picks the reader for any input path by its first
 * bytes, not its extension. The image is loaded whole at open and resized only in next, so
 * setOutputSize has to come before that one read; without it the picture keeps its own size.
 */
#include "host/render/input/png_still.h"

#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/render/input/video_decoder.h"

#include <array>
#include <fstream>

namespace host {

std::unique_ptr<PngStill> PngStill::open(const std::string& path, std::string& error) {
    auto image = loadPng(path, error);
    if (!image) {
        return nullptr;
    }
    std::unique_ptr<PngStill> still(new PngStill(std::move(*image)));
    still->outWidth_ = still->image_.width;
    still->outHeight_ = still->image_.height;
    return still;
}

void PngStill::setOutputSize(int width, int height) {
    outWidth_ = width;
    outHeight_ = height;
}

ReadStatus PngStill::next(SourceFrame& frame, std::string& /*error*/) {
    if (given_) {
        return ReadStatus::End;
    }
    given_ = true;
    frame.image = resampleBilinear(image_, outWidth_, outHeight_);
    frame.start = 0.0;
    frame.duration = kForever;
    return ReadStatus::Frame;
}

bool looksLikePng(const std::string& path) {
    constexpr std::array<char, 8> kSignature = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::array<char, 8> head{};
    std::ifstream file(path, std::ios::binary);
    // A file that is missing or shorter than eight bytes fails the read and counts as no PNG.
    return file.read(head.data(), head.size()) && head == kSignature;
}

std::unique_ptr<InputClip> openInputClip(const std::string& path, std::string& error) {
    if (looksLikePng(path)) {
        return PngStill::open(path, error);
    }
    return VideoDecoder::open(path, error);
}

} // namespace host
