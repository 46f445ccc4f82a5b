#include "host/render/output/video_encoder.h"

#include "host/render/libav_error.h"
#include "host/render/rgba_converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace host {
namespace {

// Pictures from 720 lines up are HD and get the HD colour matrix, as
// players assume when a file does not say.
bool isHd(int height) {
    return height >= 720;
}

std::vector<const AVCodec*> candidateEncoders() {
    std::vector<const AVCodec*> candidates;
    for (const char* name : {"libx264", "libopenh264"}) {
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) {
            candidates.push_back(codec);
        }
    }
    if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264)) {
        candidates.push_back(codec);
    }
    if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4)) {
        candidates.push_back(codec);
    }
    return candidates;
}

} // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height,
                                                 double fps, std::string& error) {
    silenceLibavLog();
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder());
    encoder->path_ = path;
    // The name may be a temporary one, so the container is named outright.
    if (avformat_alloc_output_context2(&encoder->format_, nullptr, "mp4", path.c_str()) < 0 ||
        encoder->format_ == nullptr) {
        error = "cannot write " + path + ": no MP4 muxer in libavformat";
        return nullptr;
    }
    if (!encoder->openEncoder(width, height, fps)) {
        error = "cannot write " + path + ": no H.264 or MPEG-4 encoder in libavcodec opens";
        return nullptr;
    }
    encoder->stream_ = avformat_new_stream(encoder->format_, nullptr);
    encoder->picture_ = av_frame_alloc();
    encoder->packet_ = av_packet_alloc();
    if (encoder->stream_ == nullptr || encoder->picture_ == nullptr ||
        encoder->packet_ == nullptr) {
        error = "cannot write " + path + ": out of memory";
        return nullptr;
    }
    avcodec_parameters_from_context(encoder->stream_->codecpar, encoder->codec_);
    encoder->stream_->time_base = encoder->codec_->time_base;
    encoder->stream_->avg_frame_rate = encoder->codec_->framerate;
    int status = avio_open(&encoder->format_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        error = "cannot write " + path + ": " + libavError(status);
        return nullptr;
    }
    status = avformat_write_header(encoder->format_, nullptr);
    if (status < 0) {
        error = "cannot write " + path + ": " + libavError(status);
        return nullptr;
    }

    AVFrame& picture = *encoder->picture_;
    picture.format = AV_PIX_FMT_YUV420P;
    picture.width = width;
    picture.height = height;
    encoder->toYuv_ = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (encoder->toYuv_ == nullptr || av_frame_get_buffer(&picture, 0) < 0) {
        error = "cannot write " + path + ": out of memory";
        return nullptr;
    }
    const int* matrix = sws_getCoefficients(isHd(height) ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(encoder->toYuv_, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    return encoder;
}

bool VideoEncoder::openEncoder(int width, int height, double fps) {
    const AVRational rate = av_d2q(fps, 100000);
    for (const AVCodec* codec : candidateEncoders()) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (context == nullptr) {
            continue;
        }
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = av_inv_q(rate);
        context->framerate = rate;
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = isHd(height) ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        context->color_primaries = isHd(height) ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        context->color_trc = isHd(height) ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (std::string(codec->name) == "libx264") {
            // Visually lossless for the hard edges of the tiles.
            av_opt_set(context->priv_data, "preset", "medium", 0);
            av_opt_set(context->priv_data, "crf", "18", 0);
        } else if (codec->id == AV_CODEC_ID_MPEG4) {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = FF_QP2LAMBDA * 3;
        } else {
            context->bit_rate = static_cast<std::int64_t>(width) * height * 6;
        }
        if (avcodec_open2(context, codec, nullptr) >= 0) {
            codec_ = context;
            encoderName_ = codec->name;
            return true;
        }
        avcodec_free_context(&context);
    }
    return false;
}

VideoEncoder::~VideoEncoder() {
    sws_freeContext(toYuv_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) {
        if (format_->pb != nullptr) {
            avio_closep(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

bool VideoEncoder::drain(std::string& error) {
    for (;;) {
        const int status = avcodec_receive_packet(codec_, packet_);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            error = "cannot encode " + path_ + ": " + libavError(status);
            return false;
        }
        // Each frame lasts one tick of 1/fps; without it MP4 gives the last
        // frame no time and players drop it.
        packet_->duration = 1;
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_interleaved_write_frame(format_, packet_);
        if (written < 0) {
            error = "cannot write " + path_ + ": " + libavError(written);
            return false;
        }
    }
}

bool VideoEncoder::write(const Image& premultiplied, std::string& error) {
    if (premultiplied.width != codec_->width || premultiplied.height != codec_->height) {
        error = "cannot encode " + path_ + ": frame size differs from the video's";
        return false;
    }
    if (av_frame_make_writable(picture_) < 0) {
        error = "cannot encode " + path_ + ": out of memory";
        return false;
    }
    scaleRgbaInto(toYuv_, premultiplied, padded_, *picture_);
    picture_->pts = framesIn_++;
    const int status = avcodec_send_frame(codec_, picture_);
    if (status < 0) {
        error = "cannot encode " + path_ + ": " + libavError(status);
        return false;
    }
    return drain(error);
}

bool VideoEncoder::finish(std::string& error) {
    if (finished_) {
        return true;
    }
    finished_ = true;
    // A null frame makes the encoder hand over the frames it holds back.
    const int status = avcodec_send_frame(codec_, nullptr);
    if (status < 0 && status != AVERROR_EOF) {
        error = "cannot encode " + path_ + ": " + libavError(status);
        return false;
    }
    if (!drain(error)) {
        return false;
    }
    const int trailer = av_write_trailer(format_);
    const int closed = avio_closep(&format_->pb);
    if (trailer < 0 || closed < 0) {
        error = "cannot write " + path_ + ": " + libavError(trailer < 0 ? trailer : closed);
        return false;
    }
    return true;
}

} // namespace host
