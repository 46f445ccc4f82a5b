// The decoding loop that video files and live sources share: one video
// stream of an opened libavformat input, its decoder, the packet that feeds
// it and the picture it gives, each owned and freed here.
#pragma once

#include "host/render/input/frame_source.h"
#include "host/render/input/picture_clock.h"
#include "host/render/rgba_converter.h"

#include <optional>
#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace host {

// What stopped the decoder from opening; each reader words it for its input.
enum class DecoderFault { None, NoDecoder, Unusable, OpenFailed, OutOfMemory };

// How a reader words a picture that fails: each prefix goes before libav's
// or the converter's reason.
struct PictureErrors {
    std::string decoding;   // "cannot decode clip.mp4: "
    std::string converting; // the picture decoded, but not into RGBA
};

// What one packet read did.
enum class Fed {
    Sent,         // a packet was read (and given to the decoder if it was the stream's)
    NotReady,     // a non-blocking input has no packet yet
    Ended,        // the input ran out; the decoder now gives what it still holds
    ReadFailed,   // reading failed
    DecodeFailed, // the decoder refused the packet
    Damaged       // the stream's packet came incomplete or damaged; not decoded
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

    // How pictures are timed and what size they come at (at first the
    // decoder's); set once the decoder is open.
    void setTiming(const PictureTiming& timing) { clock_ = PictureClock(timing); }
    void setOutputSize(int width, int height);

    // The decoder's next picture as `frame`, timed and at the output size.
    // Empty when the decoder needs more packets; End once it is drained;
    // Failed with `error` worded as `errors` says.
    std::optional<ReadStatus> receiveFrame(const PictureErrors& errors, SourceFrame& frame,
                                           std::string& error);

    // Reads the input's next packet. NotReady, ReadFailed, DecodeFailed and
    // Damaged leave libav's code in `status`.
    Fed feed(int& status);
    bool draining() const { return draining_; }
    // Reads no more of the input: the decoder gives what it still holds,
    // as at the input's end.
    void stopReading();

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    RgbaConverter converter_;
    PictureClock clock_;
    int stream_ = -1;
    int outWidth_ = 0;
    int outHeight_ = 0;
    bool draining_ = false;
};

} // namespace host
