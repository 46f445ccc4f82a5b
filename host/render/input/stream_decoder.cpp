/*
 * Carries compressed packets from an opened input to timed RGBA pictures. A reader adopts the
 * input, opens a decoder for one of its streams, sets the timing, then alternates two calls:
 * receiveFrame until it comes back empty, then feed to read one more packet. The packet and the
 * decoded picture are single buffers that are reused, so each is emptied before its next use. At
 * the input's end, or when a reader gives up on the input, draining starts and receiveFrame goes
 * on until End.
 */
#include "host/render/input/stream_decoder.h"

#include "host/render/libav_error.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace host {

StreamDecoder::~StreamDecoder() {
    // Each of these calls accepts a pointer that is still null, so an object whose opening failed
    // halfway is freed the same way.
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

DecoderFault StreamDecoder::openDecoder(int index, const AVCodec* codec, int& status) {
    if (codec == nullptr) {
        return DecoderFault::NoDecoder;
    }
    const AVStream& stream = *format_->streams[index];
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, stream.codecpar) < 0) {
        return DecoderFault::Unusable;
    }
    // Tells the decoder that packet timestamps count in the stream's ticks.
    codec_->pkt_timebase = stream.time_base;
    status = avcodec_open2(codec_, codec, nullptr);
    if (status < 0) {
        return DecoderFault::OpenFailed;
    }
    packet_ = av_packet_alloc();
    decoded_ = av_frame_alloc();
    if (packet_ == nullptr || decoded_ == nullptr) {
        return DecoderFault::OutOfMemory;
    }
    stream_ = index;
    outWidth_ = codec_->width;
    outHeight_ = codec_->height;
    return DecoderFault::None;
}

void StreamDecoder::setOutputSize(int width, int height) {
    outWidth_ = width;
    outHeight_ = height;
}

std::optional<ReadStatus> StreamDecoder::receiveFrame(const PictureErrors& errors,
                                                      SourceFrame& frame, std::string& error) {
    const int received = avcodec_receive_frame(codec_, decoded_);
    if (received == AVERROR(EAGAIN)) {
        return std::nullopt;
    }
    if (received == AVERROR_EOF) {
        return ReadStatus::End;
    }
    if (received < 0) {
        error = errors.decoding + libavError(received);
        return ReadStatus::Failed;
    }
    const std::int64_t stamp = decoded_->best_effort_timestamp;
    clock_.time(stamp != AV_NOPTS_VALUE ? std::optional(stamp) : std::nullopt, frame);
    std::string why;
    const bool converted = converter_.convert(*decoded_, outWidth_, outHeight_, frame.image, why);
    // Released before the result is looked at, so a failed conversion lets go of the picture too.
    av_frame_unref(decoded_);
    if (!converted) {
        error = errors.converting + why;
        return ReadStatus::Failed;
    }
    return ReadStatus::Frame;
}

void StreamDecoder::stopReading() {
    // Both the input's end and a reader's fault can lead here; the flag keeps the null packet to
    // one.
    if (!draining_) {
        draining_ = true;
        avcodec_send_packet(codec_, nullptr);
    }
}

Fed StreamDecoder::feed(int& status) {
    status = av_read_frame(format_, packet_);
    if (status == AVERROR(EAGAIN)) {
        return Fed::NotReady;
    }
    if (status == AVERROR_EOF) {
        // A null packet asks the decoder for the frames it still holds.
        stopReading();
        return Fed::Ended;
    }
    if (status < 0) {
        return Fed::ReadFailed;
    }
    Fed fed = Fed::Sent;
    if (packet_->stream_index == stream_ && (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0) {
        // The demuxer read less than the packet holds (a cut file) or knows
        // it damaged: the decoder would make a broken picture of it.
        status = AVERROR_INVALIDDATA;
        fed = Fed::Damaged;
    } else if (packet_->stream_index == stream_) {
        const int sent = avcodec_send_packet(codec_, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            status = sent;
            fed = Fed::DecodeFailed;
        }
    }
    av_packet_unref(packet_);
    return fed;
}

} // namespace host
