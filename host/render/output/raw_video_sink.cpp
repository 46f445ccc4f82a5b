#include "host/render/output/raw_video_sink.h"

#include "host/render/device_errors.h"
#include "host/render/libav_error.h"
#include "host/render/rgba_converter.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace host {
namespace {

constexpr AVPixelFormat kCameraFormat = AV_PIX_FMT_YUV420P;

void registerDevices() {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
}

} // namespace

std::unique_ptr<RawVideoSink> RawVideoSink::open(const std::string& muxer, const std::string& path,
                                                 int width, int height, double fps,
                                                 std::string& error, int& status) {
    silenceLibavLog();
    registerDevices();
    status = 0;
    std::unique_ptr<RawVideoSink> sink(new RawVideoSink());
    sink->path_ = path;
    if (avformat_alloc_output_context2(&sink->format_, nullptr, muxer.c_str(), path.c_str()) < 0 ||
        sink->format_ == nullptr) {
        error = "cannot write " + path + ": no " + muxer + " output in libavdevice";
        return nullptr;
    }
    sink->stream_ = avformat_new_stream(sink->format_, nullptr);
    sink->picture_ = av_frame_alloc();
    sink->packet_ = av_packet_alloc();
    if (sink->stream_ == nullptr || sink->picture_ == nullptr || sink->packet_ == nullptr) {
        error = "cannot write " + path + ": out of memory";
        return nullptr;
    }
    const AVRational rate = av_d2q(fps, 100000);
    sink->fpsNum_ = rate.num;
    sink->fpsDen_ = rate.den;
    AVCodecParameters& parameters = *sink->stream_->codecpar;
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters.format = kCameraFormat;
    parameters.width = width;
    parameters.height = height;
    parameters.color_range = AVCOL_RANGE_MPEG;
    parameters.color_space = AVCOL_SPC_SMPTE170M;
    sink->stream_->time_base = av_inv_q(rate);
    sink->stream_->avg_frame_rate = rate;
    sink->frameBytes_ = av_image_get_buffer_size(kCameraFormat, width, height, 1);

    // A device is opened by its muxer; a file through libavformat's I/O.
    if ((sink->format_->oformat->flags & AVFMT_NOFILE) == 0) {
        status = avio_open(&sink->format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) {
            error = "cannot write " + path + ": " + libavError(status);
            return nullptr;
        }
    }
    status = avformat_write_header(sink->format_, nullptr);
    if (status < 0) {
        error = "cannot write " + path + ": " + libavError(status);
        return nullptr;
    }
    sink->headerWritten_ = true;
    status = 0;

    AVFrame& picture = *sink->picture_;
    picture.format = kCameraFormat;
    picture.width = width;
    picture.height = height;
    sink->toYuv_ = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, kCameraFormat,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sink->toYuv_ == nullptr || av_frame_get_buffer(&picture, 0) < 0) {
        error = "cannot write " + path + ": out of memory";
        return nullptr;
    }
    const int* matrix = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(sink->toYuv_, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    return sink;
}

RawVideoSink::~RawVideoSink() {
    // The device muxer closes its device in the trailer.
    if (headerWritten_ && !finished_) {
        av_write_trailer(format_);
    }
    sws_freeContext(toYuv_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    if (format_ != nullptr) {
        if (format_->pb != nullptr) {
            avio_closep(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

bool RawVideoSink::write(const Image& premultiplied, std::string& error) {
    const AVCodecParameters& parameters = *stream_->codecpar;
    if (premultiplied.width != parameters.width || premultiplied.height != parameters.height) {
        error = "cannot write " + path_ + ": frame size differs from the output's";
        return false;
    }
    if (av_frame_make_writable(picture_) < 0 || av_new_packet(packet_, frameBytes_) < 0) {
        error = "cannot write " + path_ + ": out of memory";
        return false;
    }
    scaleRgbaInto(toYuv_, premultiplied, padded_, *picture_);
    // Planes packed back to back without row padding, as a device takes them.
    av_image_copy_to_buffer(packet_->data, frameBytes_, picture_->data, picture_->linesize,
                            kCameraFormat, premultiplied.width, premultiplied.height, 1);
    packet_->stream_index = stream_->index;
    packet_->pts = packet_->dts = framesIn_++;
    packet_->duration = 1;
    av_packet_rescale_ts(packet_, AVRational{fpsDen_, fpsNum_}, stream_->time_base);
    const int written = av_write_frame(format_, packet_);
    av_packet_unref(packet_);
    if (written < 0) {
        error = "cannot write " + path_ + ": " + libavError(written);
        return false;
    }
    return true;
}

bool RawVideoSink::finish(std::string& error) {
    if (finished_) {
        return true;
    }
    finished_ = true;
    const int trailer = av_write_trailer(format_);
    const int closed = format_->pb != nullptr ? avio_closep(&format_->pb) : 0;
    if (trailer < 0 || closed < 0) {
        error = "cannot write " + path_ + ": " + libavError(trailer < 0 ? trailer : closed);
        return false;
    }
    return true;
}

std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int width, int height,
                                             double fps, std::string& error) {
    int status = 0;
    auto sink = RawVideoSink::open("v4l2", path, width, height, fps, error, status);
    if (!sink && status < 0 && status > -4096) {
        error = virtualCameraOpenError(path, -status);
    }
    return sink;
}

} // namespace host
