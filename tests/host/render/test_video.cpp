/*
 * Makes small media files for tests through libav and reads facts back from them. The video and
 * GIF writers go through the same steps: open the encoder, copy its parameters to a stream, write
 * the header, send pictures and move packets to the muxer, flush, then write the trailer. The JPEG
 * writer needs no muxer and stores the encoder's packet directly. Reading decodes the whole video
 * stream, so its frame count is of pictures that really came out. Failures are reported by the
 * return value with a text in error, and owning pointers release the libav objects on early
 * returns.
 */
#include "test_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace host::testing {
namespace {

// Draws a diagonal brightness ramp that moves with index, so neighbouring frames differ. Luma
// stays within 16 to 235: at x 10, y 5, index 2 the sum is 40 + 10 + 40 = 90, stored as 106. Rows
// are stepped by linesize, which may be wider than the picture because of padding.
void fillRamp(AVFrame& frame, int index) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            frame.data[0][y * frame.linesize[0] + x] =
                static_cast<std::uint8_t>((x * 4 + y * 2 + index * 20) % 220 + 16);
        }
    }
    // In 4:2:0 the two colour planes have half the width and height. The first is flat and rises
    // by 8 a frame, the second falls from left to right.
    for (int y = 0; y < frame.height / 2; ++y) {
        for (int x = 0; x < frame.width / 2; ++x) {
            frame.data[1][y * frame.linesize[1] + x] = static_cast<std::uint8_t>(64 + index * 8);
            frame.data[2][y * frame.linesize[2] + x] = static_cast<std::uint8_t>(192 - x);
        }
    }
}

// Returns a std::string, so the text is copied before the local buffer goes.
std::string reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// libav's free functions take the address of a pointer and set it to null. Here that is the
// by-value parameter, which is enough, as unique_ptr drops its own copy. The two deleters below
// work the same way.
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};

} // namespace

// The container follows from the extension of path, the encoder from its name in video. Frame i
// gets timestamp i in units of 1/fps.
bool writeSyntheticVideo(const std::string& path, const SyntheticVideo& video, std::string& error) {
    // This level holds for the whole process, so libav stays quiet after the call as well.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) {
        error = "no container for " + path;
        return false;
    }
    // Freeing the context does not close the file, so the deleter does that first; pb is still
    // null if the function returns before avio_open. Being declared ahead of the encoder, frame
    // and packet, this owner is destroyed after them.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
        format, [](AVFormatContext* f) {
            if (f->pb != nullptr) {
                avio_closep(&f->pb);
            }
            avformat_free_context(f);
        });
    const AVCodec* codec = avcodec_find_encoder_by_name(video.encoder);
    if (codec == nullptr) {
        error = std::string("no encoder ") + video.encoder;
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    context->width = video.width;
    context->height = video.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, video.fps};
    context->framerate = AVRational{video.fps, 1};
    // Asks for a key frame every three frames, so even a short clip has several.
    context->gop_size = 3;
    // Such containers keep the codec headers in one place instead of in the packets. The flag has
    // to be set before avcodec_open2, where the encoder prepares them.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int status = avcodec_open2(context.get(), codec, nullptr);
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (status < 0 || stream == nullptr) {
        error = "cannot open encoder: " + reason(status);
        return false;
    }
    // Only after opening does the context hold the encoder's header data, which the muxer needs.
    avcodec_parameters_from_context(stream->codecpar, context.get());
    // Only a proposal: avformat_write_header may choose another time base, which is why drain
    // rescales each packet.
    stream->time_base = context->time_base;
    constexpr int kSampleRate = 8000;
    AVStream* audio = nullptr;
    // Streams must all exist before the header is written. The sound is 16-bit mono, so a block is
    // 2 bytes.
    if (video.withAudio) {
        audio = avformat_new_stream(format, nullptr);
        audio->time_base = AVRational{1, kSampleRate};
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = kSampleRate;
        audio->codecpar->format = AV_SAMPLE_FMT_S16;
        audio->codecpar->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        audio->codecpar->bits_per_coded_sample = 16;
        audio->codecpar->block_align = 2;
    }
    AVDictionary* muxerOptions = nullptr;
    // Moves the index of an MP4 or MOV to the front of the file; this happens when the trailer is
    // written.
    if (video.indexFirst) {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    status = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status >= 0) {
        status = avformat_write_header(format, &muxerOptions);
    }
    // The muxer leaves the options it did not use in the dictionary, so it is freed here for
    // success and failure alike.
    av_dict_free(&muxerOptions);
    if (status < 0) {
        error = "cannot write " + path + ": " + reason(status);
        return false;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = video.width;
    frame->height = video.height;
    av_frame_get_buffer(frame.get(), 0);
    // Takes whatever packets are ready. An encoder may hold pictures back, so one frame can yield
    // none or several; wanting more input and reaching the end both stop the loop.
    auto drain = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            packet->duration = 1; // one tick of 1/fps: the last frame keeps its time
            // From frame ticks to the stream's own: at 25 fps and a stream base of 1/12800,
            // timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet.get());
        }
    };
    for (int i = 0; i < video.frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is drawn over.
        av_frame_make_writable(frame.get());
        fillRamp(*frame, i);
        frame->pts = i;
        avcodec_send_frame(context.get(), frame.get());
        drain();
        if (audio != nullptr) {
            // Raw PCM needs no encoder: one frame's worth of silence a packet.
            const int samples = kSampleRate / video.fps;
            // At 25 fps a packet holds 8000 / 25 = 320 samples, 640 bytes, and packet i starts at
            // sample i * 320.
            AVPacket* sound = av_packet_alloc();
            av_new_packet(sound, samples * 2);
            std::fill(sound->data, sound->data + samples * 2, std::uint8_t{0});
            sound->pts = sound->dts = static_cast<std::int64_t>(i) * samples;
            sound->duration = samples;
            av_packet_rescale_ts(sound, AVRational{1, kSampleRate}, audio->time_base);
            sound->stream_index = audio->index;
            av_interleaved_write_frame(format, sound);
            av_packet_free(&sound);
        }
    }
    // A null frame tells the encoder that no more will come, and drain then collects the pictures
    // it held back. This must happen before the trailer.
    avcodec_send_frame(context.get(), nullptr);
    drain();
    if ((status = av_write_trailer(format)) < 0) {
        error = "cannot finish " + path + ": " + reason(status);
        return false;
    }
    return true;
}

// A single MJPEG packet is a complete JPEG picture, so its bytes go to the file unchanged. The
// pixel format is the full-range form of 4:2:0 that JPEG uses.
bool writeSyntheticJpeg(const std::string& path, int width, int height, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        error = "no JPEG encoder";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = AVRational{1, 1};
    int status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0) {
        error = "cannot open JPEG encoder: " + reason(status);
        return false;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame.get(), 0);
    fillRamp(*frame, 0);
    frame->pts = 0;
    // One picture goes in and the null frame ends the input, so a single receive is enough.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        error = "cannot encode JPEG";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size),
                                     file) == static_cast<std::size_t>(packet->size);
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

// Writes picture as a GIF of one frame. Grey input spares the making of a palette, as 256 levels
// fit into a GIF's 256 colours.
bool writeGreyGif(const std::string& path, const Image& picture, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "gif", path.c_str()) < 0) {
        error = "no GIF muxer";
        return false;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
        format, [](AVFormatContext* f) {
            if (f->pb != nullptr) {
                avio_closep(&f->pb);
            }
            avformat_free_context(f);
        });
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (codec == nullptr) {
        error = "no GIF encoder";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    context->width = picture.width;
    context->height = picture.height;
    context->pix_fmt = AV_PIX_FMT_GRAY8;
    context->time_base = AVRational{1, 10};
    int status = avcodec_open2(context.get(), codec, nullptr);
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (status < 0 || stream == nullptr) {
        error = "cannot open the GIF encoder: " + reason(status);
        return false;
    }
    avcodec_parameters_from_context(stream->codecpar, context.get());
    stream->time_base = context->time_base;
    if ((status = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (status = avformat_write_header(format, nullptr)) < 0) {
        error = "cannot write " + path + ": " + reason(status);
        return false;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = picture.width;
    frame->height = picture.height;
    av_frame_get_buffer(frame.get(), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.pixel(x, y);
            // The weights add up to 256, so white stays 255 and the result always fits a byte;
            // pure green gives 183 * 255 / 256 = 182.
            frame->data[0][y * frame->linesize[0] + x] =
                static_cast<std::uint8_t>((p[0] * 54 + p[1] * 183 + p[2] * 19) / 256);
        }
    }
    frame->pts = 0;
    avcodec_send_frame(context.get(), frame.get());
    avcodec_send_frame(context.get(), nullptr);
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
        packet->duration = 1;
        av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        av_interleaved_write_frame(format, packet.get());
    }
    if ((status = av_write_trailer(format)) < 0) {
        error = "cannot finish " + path + ": " + reason(status);
        return false;
    }
    return true;
}

// Shortens a file in place to make a broken one. fraction should lie from 0 to 1, as resize_file
// would lengthen the file above that. The size is rounded down: half of 1001 bytes is 500.
bool cutFile(const std::string& path, double fraction, std::string& error) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    if (!failure) {
        std::filesystem::resize_file(
            path, static_cast<std::uintmax_t>(static_cast<double>(size) * fraction), failure);
    }
    if (failure) {
        error = "cannot cut " + path + ": " + failure.message();
        return false;
    }
    return true;
}

std::optional<VideoFacts> readVideoFacts(const std::string& path, std::string& error) {
    AVFormatContext* format = nullptr;
    int status = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (status < 0) {
        error = "cannot open " + path + ": " + reason(status);
        return std::nullopt;
    }
    // avformat_close_input wants the address of the pointer, so the owner holds the address of the
    // local variable, which is declared earlier and so outlives it.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> formatOwner(
        &format, avformat_close_input);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        error = "no video stream in " + path;
        return std::nullopt;
    }
    VideoFacts facts;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        // The comparison adds 1 for an audio stream and 0 for others.
        facts.audioStreams += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    }
    const AVStream* stream = format->streams[index];
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    facts.fps = av_q2d(stream->avg_frame_rate);
    // This is the name of the decoder libav picked, which need not be the name of the format.
    facts.codec = codec->name;
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(context.get(), stream->codecpar);
    if ((status = avcodec_open2(context.get(), codec, nullptr)) < 0) {
        error = "cannot decode " + path + ": " + reason(status);
        return std::nullopt;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            ++facts.frames;
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context.get(), packet.get());
            receive();
        }
        // Each packet read holds a reference to its data, whichever stream it belongs to, so the
        // release stands outside the if.
        av_packet_unref(packet.get());
    }
    // Decoders hold frames back to put them in display order; without this flush the last ones
    // would be missing from the count.
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return facts;
}

} // namespace host::testing
