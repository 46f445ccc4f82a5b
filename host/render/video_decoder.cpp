/*
 * Reads a media file through libav and hands out its video pictures one by one as timed images.
 * open() builds the demuxer, decoder, packet and frame in turn, and gives null with a reason at
 * the first step that fails. next() alternates between asking the decoder for a picture through
 * receive() and feeding it another packet, until a picture, the end or an error results. The
 * packet and the decoded frame are reused throughout, and timing carries over from one picture to
 * the next.
 */
#include "host/render/video_decoder.h"

#include "host/render/libav_error.h"
#include "host/render/picture_receiver.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace host {
namespace {

// A zero denominator marks an unset value; it becomes 0.0, which the callers treat as unknown,
// instead of a division by zero.
double seconds(AVRational value) {
    return value.den != 0 ? av_q2d(value) : 0.0;
}

// Image demuxers hold one picture per file.
bool isImageFormat(const AVInputFormat* format) {
    const std::string name = format != nullptr ? format->name : "";
    return name == "image2" || (name.size() > 5 && name.ends_with("_pipe"));
}

} // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string& error) {
    silenceLibavLog();
    // Owned from the start, so each early return below destroys the half-built decoder and frees
    // what it had acquired.
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder());
    decoder->path_ = path;
    int status = avformat_open_input(&decoder->format_, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        error = "cannot open " + path + ": " + libavError(status);
        return nullptr;
    }
    status = avformat_find_stream_info(decoder->format_, nullptr);
    if (status < 0) {
        error = "cannot read " + path + ": " + libavError(status);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    // Picks both the stream and a decoder for it. A negative result is an error code, which
    // separates a missing decoder from a file without pictures.
    decoder->stream_ = av_find_best_stream(decoder->format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (decoder->stream_ < 0 || codec == nullptr) {
        error = "cannot decode " + path + ": " +
                (decoder->stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its pictures"
                                                               : "no picture in it");
        return nullptr;
    }
    const AVStream* stream = decoder->format_->streams[decoder->stream_];
    decoder->codec_ = avcodec_alloc_context3(codec);
    if (decoder->codec_ == nullptr ||
        avcodec_parameters_to_context(decoder->codec_, stream->codecpar) < 0) {
        error = "cannot decode " + path + ": out of memory";
        return nullptr;
    }
    // Tells the decoder the unit of the packets' timestamps. receive() multiplies by the same time
    // base to get seconds.
    decoder->codec_->pkt_timebase = stream->time_base;
    status = avcodec_open2(decoder->codec_, codec, nullptr);
    // An opened codec may still not know its size, and the default output size below is taken from
    // it.
    if (status < 0 || decoder->codec_->width <= 0 || decoder->codec_->height <= 0) {
        error = "cannot decode " + path + ": " +
                (status < 0 ? libavError(status) : std::string("no picture size"));
        return nullptr;
    }
    decoder->packet_ = av_packet_alloc();
    decoder->decoded_ = av_frame_alloc();
    if (decoder->packet_ == nullptr || decoder->decoded_ == nullptr) {
        error = "cannot decode " + path + ": out of memory";
        return nullptr;
    }
    decoder->still_ = isImageFormat(decoder->format_->iformat);
    decoder->timeBase_ = seconds(stream->time_base);
    // The container's nominal rate rather than the average over a short
    // clip, which B-frames and a missing last duration skew.
    const double rate = seconds(av_guess_frame_rate(
        decoder->format_, decoder->format_->streams[decoder->stream_], nullptr));
    // Stills, and rates above 1000, count as having no rate: a guess of 90000 is stored as 0.0,
    // and receive() then spaces frames by 1/30 s.
    decoder->frameRate_ = decoder->still_ || rate > 1000.0 ? 0.0 : rate;
    // The stream's own duration comes first, in its time base: 900000 ticks of 1/90000 s are 10 s.
    // The container's, in AV_TIME_BASE units, is the fallback.
    if (stream->duration > 0 && decoder->timeBase_ > 0.0) {
        decoder->duration_ = static_cast<double>(stream->duration) * decoder->timeBase_;
    } else if (decoder->format_->duration > 0) {
        decoder->duration_ = static_cast<double>(decoder->format_->duration) / AV_TIME_BASE;
    }
    decoder->outWidth_ = decoder->codec_->width;
    decoder->outHeight_ = decoder->codec_->height;
    return decoder;
}

// These calls accept members that are still null, so a decoder given up halfway through open() is
// torn down the same way as a complete one.
VideoDecoder::~VideoDecoder() {
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

int VideoDecoder::width() const {
    return codec_->width;
}

int VideoDecoder::height() const {
    return codec_->height;
}

// Takes effect with the next picture received; width() and height() go on reporting the coded
// size.
void VideoDecoder::setOutputSize(int width, int height) {
    outWidth_ = width;
    outHeight_ = height;
}

// Returns false only when the decoder wants more input. True means status is settled and next()
// returns it, whether for a picture, the end or a failure.
bool VideoDecoder::receive(SourceFrame& frame, ReadStatus& status, std::string& error) {
    std::string why;
    switch (receivePicture(codec_, decoded_, why)) {
    case Received::Again:
        return false;
    case Received::End:
        status = ReadStatus::End;
        return true;
    case Received::Failed:
        error = "cannot decode " + path_ + ": " + why;
        status = ReadStatus::Failed;
        return true;
    case Received::Picture:
        break;
    }
    // Timestamps count from the first frame; a frame without one follows
    // the one before at the nominal rate.
    const double nominal = frameRate_ > 0.0 ? 1.0 / frameRate_ : 1.0 / 30.0;
    double start = lastStart_ + nominal;
    if (decoded_->best_effort_timestamp != AV_NOPTS_VALUE) {
        start = static_cast<double>(decoded_->best_effort_timestamp) * timeBase_;
    }
    // At 25 fps, a first frame stamped 2.00 s sets firstStart_ to 2.00 and starts at 0. One
    // stamped 2.04 starts at 0.04, and one after it without a stamp gets 2.04 + 0.04 = 2.08, so
    // 0.08.
    if (framesOut_ == 0) {
        firstStart_ = start;
    }
    frame.start = framesOut_ == 0 ? 0.0 : start - firstStart_;
    frame.duration = still_ ? kForever : nominal;
    // Keeps the time as the file counts it, not the one shifted to zero, because the estimate for
    // an unstamped frame is shifted again.
    lastStart_ = start;
    ++framesOut_;
    status = takePicture(converter_, decoded_, outWidth_, outHeight_, frame.image, why);
    if (status == ReadStatus::Failed) {
        error = "cannot decode " + path_ + ": " + why;
    }
    return true;
}

ReadStatus VideoDecoder::next(SourceFrame& frame, std::string& error) {
    for (;;) {
        ReadStatus status = ReadStatus::End;
        if (receive(frame, status, error)) {
            return status;
        }
        // The decoder has already been told that no input follows, so wanting more means that it
        // is empty.
        if (draining_) {
            return ReadStatus::End;
        }
        const int read = av_read_frame(format_, packet_);
        if (read == AVERROR_EOF) {
            // A null packet asks the decoder for the frames it still holds.
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            // Goes back to receive() so that the held frames come out, one per call, before End is
            // reported.
            continue;
        }
        if (read < 0) {
            error = "cannot read " + path_ + ": " + libavError(read);
            return ReadStatus::Failed;
        }
        // Packets of other streams, such as sound, are read and dropped.
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_, packet_);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet_);
                error = "cannot decode " + path_ + ": " + libavError(sent);
                return ReadStatus::Failed;
            }
        }
        // The packet is reused, so its data must be released before the next read, sent or not;
        // the decoder holds its own reference to what it needs.
        av_packet_unref(packet_);
    }
}

} // namespace host
