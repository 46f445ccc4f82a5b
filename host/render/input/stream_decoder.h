// The decoding loop that video files and live sources share: one video
// stream of an opened libavformat input, its decoder, the packet that feeds
// it and the picture it gives, each owned and freed here.
#pragma once

#include "host/image.h"
#include "host/render/input/frame_source.h"
#include "host/render/rgba_converter.h"

#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace host {

// What stopped the decoder from opening; each reader words it for its input.
enum class DecoderFault { None, NoDecoder, Unusable, OpenFailed, OutOfMemory };

enum class Received { Again, Picture, End, Failed };

// What one packet read did.
enum class Fed {
    Sent,        // a packet was read (and given to the decoder if it was the stream's)
    NotReady,    // a non-blocking input has no packet yet
    Ended,       // the input ran out; the decoder now gives what it still holds
    ReadFailed,  // reading failed
    DecodeFailed // the decoder refused the packet
};

class StreamDecoder {
public:
    StreamDecoder() = default;
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Takes an opened input to close with this object.
    void adopt(AVFormatContext* format) { format_ = format; }
    AVFormatContext* format() const { return format_; }

    // Opens `codec` (may be null: NoDecoder) for the input's stream `index`
    // and makes the packet and picture. OpenFailed leaves libav's code in
    // `status`.
    DecoderFault openDecoder(int index, const AVCodec* codec, int& status);
    const AVCodecContext& codec() const { return *codec_; }

    // The decoder's next picture: Again when it needs more packets, End
    // when it is drained, Failed with libav's reason in `why`.
    Received receive(std::string& why);
    // The picture just received, for its timestamp.
    const AVFrame& picture() const { return *decoded_; }
    // That picture at width x height into `image`, then released. Frame, or
    // Failed with the converter's reason in `why`.
    ReadStatus takePicture(int width, int height, Image& image, std::string& why);

    // Reads the input's next packet. NotReady, ReadFailed and DecodeFailed
    // leave libav's code in `status`.
    Fed feed(int& status);
    bool draining() const { return draining_; }

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    RgbaConverter converter_;
    int stream_ = -1;
    bool draining_ = false;
};

} // namespace host
