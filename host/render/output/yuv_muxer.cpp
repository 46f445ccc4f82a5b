/*
 * Holds the libavformat side of writing video: open prepares the context, stream, header and
 * picture, convert refills that one picture for each frame, and close writes the trailer.
 * headerWritten_ and closed_ make sure that a trailer follows only a written header, and only
 * once.
 */
#include "host/render/output/yuv_muxer.h"

#include "host/render/libav_error.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace host {

// Also cleans up after an open that stopped halfway, so format_ and its pb may each be null. The
// stream belongs to the context and is freed with it.
YuvMuxer::~YuvMuxer() {
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    if (format_ != nullptr) {
        if (format_->pb != nullptr) {
            avio_closep(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

bool YuvMuxer::open(const YuvStreamSpec& spec, const std::string& path,
                    const DescribeStream& describe, std::string& error, int& status) {
    status = 0;
    path_ = path;
    const std::string cannot = "cannot write " + path + ": ";
    if (avformat_alloc_output_context2(&format_, nullptr, spec.muxer.c_str(), path.c_str()) < 0 ||
        format_ == nullptr) {
        error = cannot + spec.noMuxer;
        return false;
    }
    stream_ = avformat_new_stream(format_, nullptr);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (stream_ == nullptr || picture_ == nullptr || packet_ == nullptr) {
        error = cannot + "out of memory";
        return false;
    }
    // The time base is one frame long: 29.97 fps becomes 2997/100, and the time base 100/2997.
    const AVRational rate = av_d2q(spec.fps, 100000);
    stream_->time_base = av_inv_q(rate);
    stream_->avg_frame_rate = rate;
    std::string why;
    if (!describe(*stream_, why)) {
        error = cannot + why;
        return false;
    }
    // A device is opened by its muxer; a file through libavformat's I/O.
    if ((format_->oformat->flags & AVFMT_NOFILE) == 0) {
        status = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) {
            error = cannot + libavError(status);
            return false;
        }
    }
    status = avformat_write_header(format_, nullptr);
    if (status < 0) {
        error = cannot + libavError(status);
        return false;
    }
    headerWritten_ = true;
    // avformat_write_header may report success with a positive value, which must not reach the
    // caller as a failure code.
    status = 0;
    if (!makePicture(spec)) {
        error = cannot + "out of memory";
        return false;
    }
    return true;
}

bool YuvMuxer::makePicture(const YuvStreamSpec& spec) {
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = spec.width;
    picture_->height = spec.height;
    return av_frame_get_buffer(picture_, 0) >= 0 &&
           toYuv_.open(spec.width, spec.height, spec.colourMatrix, spec.convertThreads);
}

bool YuvMuxer::convert(const FrameRows& premultiplied) {
    // An encoder may still hold a reference to the last picture's buffer. Making the frame
    // writable then gives it a new buffer, so the queued picture is not overwritten.
    return av_frame_make_writable(picture_) >= 0 && toYuv_.convert(premultiplied, *picture_);
}

bool YuvMuxer::close(std::string& error) {
    if (!headerWritten_ || closed_) {
        return true;
    }
    closed_ = true;
    const int trailer = av_write_trailer(format_);
    // The file is closed even when the trailer failed, and avio_closep nulls pb so that the
    // destructor does not close it again. If both fail, the trailer's error is reported.
    const int closed = format_->pb != nullptr ? avio_closep(&format_->pb) : 0;
    if (trailer < 0 || closed < 0) {
        error = "cannot write " + path_ + ": " + libavError(trailer < 0 ? trailer : closed);
        return false;
    }
    return true;
}

} // namespace host
