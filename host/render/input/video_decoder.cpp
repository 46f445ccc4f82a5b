#include "host/render/input/video_decoder.h"

#include "host/render/libav_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace host {
namespace {

// 1/25 gives 0.04; a zero denominator gives 0, which the code below treats as unknown.
double seconds(AVRational value) {
    return value.den != 0 ? av_q2d(value) : 0.0;
}

// Image demuxers hold one picture per file.
bool isImageFormat(const AVInputFormat* format) {
    // "png_pipe" matches, while a bare "_pipe" does not, since something has to stand before the
    // suffix.
    const std::string name = format != nullptr ? format->name : "";
    return name == "image2" || (name.size() > 5 && name.ends_with("_pipe"));
}

// Whether the file's stream `index` holds a single picture, read from a
// second opening so the decoder's own reading is untouched.
bool holdsOnePicture(const std::string& path, int index) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    int pictures = 0;
    while (packet != nullptr && pictures < 2 && av_read_frame(format, packet) >= 0) {
        pictures += packet->stream_index == index ? 1 : 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return pictures == 1;
}

// A GIF holds one picture or an animation; one picture is a still like any
// other image file.
bool isStillFile(const std::string& path, const AVFormatContext& format, int index) {
    const std::string name = format.iformat != nullptr ? format.iformat->name : "";
    return isImageFormat(format.iformat) || (name == "gif" && holdsOnePicture(path, index));
}

} // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
    silenceLibavLog();
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
    decoder->path_ = path;
    AVFormatContext* format = nullptr;
    int status = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        error = "cannot open " + path + ": " + libavError(status);
        return nullptr;
    }
    decoder->stream_.adopt(format);
    status = avformat_find_stream_info(format, nullptr);
    if (status < 0) {
        error = "cannot read " + path + ": " + libavError(status);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        error = "cannot decode " + path + ": " +
                (index == AVERROR_DECODER_NOT_FOUND ? "no decoder for its pictures"
                                                    : "no picture in it");
        return nullptr;
    }
    switch (decoder->stream_.openDecoder(index, codec, status)) {
    case DecoderFault::None:
        break;
    case DecoderFault::OpenFailed:
        error = "cannot decode " + path + ": " + libavError(status);
        return nullptr;
    case DecoderFault::NoDecoder:
    case DecoderFault::Unusable:
    case DecoderFault::OutOfMemory:
        error = "cannot decode " + path + ": out of memory";
        return nullptr;
    }
    const AVCodecContext& opened = decoder->stream_.codec();
    if (opened.width <= 0 || opened.height <= 0) {
        error = "cannot decode " + path + ": no picture size";
        return nullptr;
    }
    const AVStream* stream = format->streams[index];
    decoder->still_ = isStillFile(path, *format, index);
    const double timeBase = seconds(stream->time_base);
    // The container's nominal rate rather than the average over a short
    // clip, which B-frames and a missing last duration skew.
    const double rate = seconds(av_guess_frame_rate(format, format->streams[index], nullptr));
    decoder->frameRate_ = decoder->still_ || rate > 1000.0 ? 0.0 : rate;
    if (stream->duration > 0 && timeBase > 0.0) {
        decoder->duration_ = static_cast<double>(stream->duration) * timeBase;
    } else if (format->duration > 0) {
        decoder->duration_ = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    decoder->stream_.setTiming({.timeBase = timeBase,
                                .fps = decoder->frameRate_,
                                .still = decoder->still_,
                                .steady = false});
    decoder->errors_ = {"cannot decode " + path + ": ", "cannot decode " + path + ": "};
    return decoder;
}

int VideoDecoder::width() const {
    return stream_.codec().width;
}

int VideoDecoder::height() const {
    return stream_.codec().height;
}

bool VideoDecoder::endAtFault(const std::string& reason) {
    if (given_ == 0) {
        return false;
    }
    if (!cutShort_) {
        cutShort_ = InputCutShort{given_, reason, false};
    }
    stream_.stopReading();
    return true;
}

std::optional<InputCutShort> VideoDecoder::cutShort() const {
    if (!cutShort_) {
        return std::nullopt;
    }
    // Counted to the end: the decoder still gave what it held at the fault.
    InputCutShort cut = *cutShort_;
    cut.frames = given_;
    return cut;
}

ReadStatus VideoDecoder::next(SourceFrame& frame, std::string& error) {
    if (still_ && given_ == 0) {
        takeDecoderMessages(); // what opening the file logged is not about the picture
    }
    for (;;) {
        if (const auto status = stream_.receiveFrame(errors_, frame, error)) {
            if (*status == ReadStatus::Failed && given_ > 0) {
                // A decoder failing again while it gives back what it held
                // has nothing more to give.
                if (cutShort_ && stream_.draining()) {
                    return ReadStatus::End;
                }
                endAtFault(error.substr(errors_.decoding.size()));
                continue;
            }
            if (*status == ReadStatus::Frame) {
                ++given_;
                // A picture the decoder had to patch up (a cut JPEG is
                // finished in grey) is still shown, with the decoder's words.
                if (still_ && given_ == 1) {
                    if (std::string warned = takeDecoderMessages(); !warned.empty()) {
                        cutShort_ = InputCutShort{1, std::move(warned), true};
                    }
                }
            }
            return *status;
        }
        if (stream_.draining()) {
            return ReadStatus::End;
        }
        int code = 0;
        switch (stream_.feed(code)) {
        case Fed::Sent:
        case Fed::Ended:
            break;
        case Fed::NotReady:
        case Fed::ReadFailed:
            if (endAtFault(libavError(code))) {
                break;
            }
            error = "cannot read " + path_ + ": " + libavError(code);
            return ReadStatus::Failed;
        case Fed::DecodeFailed:
        case Fed::Damaged:
            if (endAtFault(libavError(code))) {
                break;
            }
            error = "cannot decode " + path_ + ": " + libavError(code);
            return ReadStatus::Failed;
        }
    }
}

} // namespace host
