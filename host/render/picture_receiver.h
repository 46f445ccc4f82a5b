// The decoding steps that video files and live sources share: the decoder's
// next picture, and that picture as an RGBA8 image.
#pragma once

#include "host/image.h"
#include "host/render/frame_source.h"
#include "host/render/rgba_converter.h"

#include <string>

struct AVCodecContext;
struct AVFrame;

namespace host {

enum class Received { Again, Picture, End, Failed };

// The decoder's next picture into `decoded`: Again when it needs more
// packets, End when it is drained, Failed with libav's reason in `why`.
Received receivePicture(AVCodecContext* codec, AVFrame* decoded, std::string& why);

// The received picture at width x height into `image`, then released.
// Frame, or Failed with the converter's reason in `why`.
ReadStatus takePicture(RgbaConverter& converter, AVFrame* decoded, int width, int height,
                       Image& image, std::string& why);

} // namespace host
