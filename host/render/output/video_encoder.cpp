/*
 * Encodes frames into an MP4 file with the first libavcodec encoder that opens. Opening the muxer
 * calls back to choose the encoder and describe the stream from it. From then on write() converts
 * a frame, sends it to the encoder and lets drain() move the finished packets to the muxer.
 * Encoders hold frames back, so finish() has to flush them before the muxer is closed. The codec's
 * time base ticks once a frame, and drain() translates that into the stream's.
 */
#include "host/render/output/video_encoder.h"

#include "host/render/libav_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <vector>

namespace host {
namespace {

// Pictures from 720 lines up are HD and get the HD colour matrix, as
// players assume when a file does not say.
bool isHd(int height) {
    return height >= 720;
}

// In order of preference: the two named H.264 libraries, then libavcodec's default H.264 encoder,
// then MPEG-4. The default may be one already listed, which costs no more than a second attempt.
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

bool libavTakesSize(int width, int height) {
    return av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               nullptr) >= 0;
}

int evenFloor(double side) {
    // Rounds down to an even number, as 4:2:0 chroma covers two pixels a side, and no lower than
    // 2: 853.9 gives 852 and 1.5 gives 2.
    return std::max(2, static_cast<int>(side) / 2 * 2);
}

// Why no encoder opens: libavcodec's own bound on picture sizes (which
// every encoder meets first) with the largest size of the same shape it
// takes, or else the encoders themselves.
std::string whyNoEncoderOpens(int width, int height) {
    if (libavTakesSize(width, height)) {
        return "no H.264 or MPEG-4 encoder in libavcodec opens at " + std::to_string(width) + "x" +
               std::to_string(height);
    }
    // The sides scaled down together until libavcodec takes them.
    double taken = 0.0;
    double refused = 1.0;
    // A bisection: taken holds a scale that fits and refused one that does not, and the result of
    // the check selects which of them moves to the midpoint. The first step tries 0.5. After 40
    // halvings the two are 2^-40 apart, far less than a pixel at such sizes.
    for (int step = 0; step < 40; ++step) {
        const double scale = (taken + refused) / 2.0;
        (libavTakesSize(evenFloor(width * scale), evenFloor(height * scale)) ? taken : refused) =
            scale;
    }
    const int largestWidth = evenFloor(width * taken);
    const int largestHeight = evenFloor(height * taken);
    return std::to_string(width) + "x" + std::to_string(height) +
           " is larger than libavcodec's encoders take: at this shape at most " +
           std::to_string(largestWidth) + "x" + std::to_string(largestHeight) + " (use --size)";
}

// The first candidate that opens for these pictures; null when none does.
AVCodecContext* openEncoder(int width, int height, AVRational rate, bool globalHeader) {
    for (const AVCodec* codec : candidateEncoders()) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (context == nullptr) {
            continue;
        }
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame: a rate of 30000/1001 gives a time base of 1001/30000, so
        // timestamps can simply count frames.
        context->time_base = av_inv_q(rate);
        context->framerate = rate;
        context->color_range = AVCOL_RANGE_MPEG;
        // These tags tell players how to turn the picture back into RGB. They must follow the same
        // isHd() test as the conversion matrix in VideoEncoder::open, or the colours shift on
        // playback.
        context->colorspace = isHd(height) ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        context->color_primaries = isHd(height) ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        context->color_trc = isHd(height) ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        // Some containers, MP4 among them, store the codec's headers once for the whole file. The
        // encoder has to know before it opens.
        if (globalHeader) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (std::string(codec->name) == "libx264") {
            // Visually lossless for the hard edges of the tiles.
            av_opt_set(context->priv_data, "preset", "medium", 0);
            av_opt_set(context->priv_data, "crf", "18", 0);
        } else if (codec->id == AV_CODEC_ID_MPEG4) {
            // Constant quality at quantiser 3, which libavcodec expects in its lambda units.
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = FF_QP2LAMBDA * 3;
        } else {
            // The rate depends on the picture size and not on fps: 1280x720 gets 5529600 bits a
            // second. The cast comes first so that the product is computed in 64 bits.
            context->bit_rate = static_cast<std::int64_t>(width) * height * 6;
        }
        if (avcodec_open2(context, codec, nullptr) >= 0) {
            return context;
        }
        // The next candidate needs a fresh context, because a context belongs to the codec it was
        // allocated for.
        avcodec_free_context(&context);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height,
                                                 double fps, std::string& error) {
    silenceLibavLog();
    std::unique_ptr<VideoEncoder> encoder(new VideoEncoder());
    encoder->path_ = path;
    // The name may be a temporary one, so the container is named outright.
    const YuvStreamSpec spec{.muxer = "mp4",
                             .noMuxer = "no MP4 muxer in libavformat",
                             .width = width,
                             .height = height,
                             .fps = fps,
                             .colourMatrix = isHd(height) ? SWS_CS_ITU709 : SWS_CS_ITU601};
    VideoEncoder& opened = *encoder;
    // Runs inside muxer_.open(), and needs the output format to exist by then to learn whether it
    // wants global headers.
    const auto describe = [&opened, width, height](AVStream& stream, std::string& why) {
        const bool globalHeader =
            (opened.muxer_.format()->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        opened.codec_ = openEncoder(width, height, stream.avg_frame_rate, globalHeader);
        if (opened.codec_ == nullptr) {
            why = whyNoEncoderOpens(width, height);
            return false;
        }
        opened.encoderName_ = opened.codec_->codec->name;
        // Has to follow the opening of the encoder, which is what produces the global headers
        // copied here.
        avcodec_parameters_from_context(stream.codecpar, opened.codec_);
        // A request rather than a fixed value: the muxer may choose another time base when it
        // writes its header, which is why drain() rescales.
        stream.time_base = opened.codec_->time_base;
        stream.avg_frame_rate = opened.codec_->framerate;
        return true;
    };
    int status = 0;
    if (!encoder->muxer_.open(spec, path, describe, error, status)) {
        return nullptr;
    }
    return encoder;
}

VideoEncoder::~VideoEncoder() {
    avcodec_free_context(&codec_);
}

// Moves packets from the encoder to the muxer until the encoder has none ready. One frame sent may
// yield no packet or several, so a successful write() does not mean that its frame is in the file
// yet.
bool VideoEncoder::drain(std::string& error) {
    AVPacket& packet = *muxer_.packet();
    const AVStream& stream = *muxer_.stream();
    for (;;) {
        const int status = avcodec_receive_packet(codec_, &packet);
        // Both are normal ends: EAGAIN asks for more input, and EOF says that the flush begun by
        // finish() is complete.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            error = "cannot encode " + path_ + ": " + libavError(status);
            return false;
        }
        // Each frame lasts one tick of 1/fps; without it MP4 gives the last
        // frame no time and players drop it.
        packet.duration = 1;
        // From 1/30 to a stream time base of 1/15360, pts 3 becomes 1536 and the duration 512.
        av_packet_rescale_ts(&packet, codec_->time_base, stream.time_base);
        packet.stream_index = stream.index;
        // This call takes over the packet's data even when it fails, so there is nothing to
        // release here.
        const int written = av_interleaved_write_frame(muxer_.format(), &packet);
        if (written < 0) {
            error = "cannot write " + path_ + ": " + libavError(written);
            return false;
        }
    }
}

bool VideoEncoder::write(const FrameRows& premultiplied, std::string& error) {
    if (premultiplied.width != codec_->width || premultiplied.height != codec_->height) {
        error = "cannot encode " + path_ + ": frame size differs from the video's";
        return false;
    }
    if (!muxer_.convert(premultiplied)) {
        error = "cannot encode " + path_ + ": out of memory";
        return false;
    }
    AVFrame& picture = *muxer_.picture();
    // Counted in ticks of the codec's time base; a frame that failed to convert uses up no number.
    picture.pts = framesIn_++;
    const int status = avcodec_send_frame(codec_, &picture);
    if (status < 0) {
        error = "cannot encode " + path_ + ": " + libavError(status);
        return false;
    }
    // Emptying the encoder after each frame leaves it ready to accept the next one.
    return drain(error);
}

bool VideoEncoder::finish(std::string& error) {
    if (finished_) {
        return true;
    }
    // Set first, so a repeated call neither flushes nor closes again, even after a failure.
    finished_ = true;
    // A null frame makes the encoder hand over the frames it holds back.
    const int status = avcodec_send_frame(codec_, nullptr);
    if (status < 0 && status != AVERROR_EOF) {
        error = "cannot encode " + path_ + ": " + libavError(status);
        return false;
    }
    // The order matters: the packets still held back must be in the file before its trailer is
    // written. If draining fails, the muxer is not closed here.
    return drain(error) && muxer_.close(error);
}

} // namespace host
