/*
 * Converts RGBA rows to YUV 4:2:0 through one swscale context that open() sets up and convert()
 * reuses for each frame. source_ is a mere shell: it refers to the rows during a single convert()
 * and is emptied again afterwards. padded_ keeps its memory between frames, so the object serves
 * one conversion at a time.
 */
#include "host/render/output/rgba_to_yuv.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

std::size_t paddedStride(std::size_t row) {
    // Rounds up to a multiple: were kRowOverread 32, a row of 100 bytes would take 128.
    return (row + kRowOverread - 1) / kRowOverread * kRowOverread;
}

// The rows stay the caller's: swscale is handed a reference it does not own,
// which keeps it from copying the frame first.
void leaveRows(void* /*opaque*/, std::uint8_t* /*data*/) {}

} // namespace

RgbaToYuv::~RgbaToYuv() {
    sws_freeContext(context_);
    av_frame_free(&source_);
}

bool RgbaToYuv::open(int width, int height, int colourMatrix, int threads) {
    context_ = sws_alloc_context();
    source_ = av_frame_alloc();
    if (context_ == nullptr || source_ == nullptr) {
        return false;
    }
    av_opt_set_int(context_, "srcw", width, 0);
    av_opt_set_int(context_, "srch", height, 0);
    av_opt_set_int(context_, "src_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(context_, "dstw", width, 0);
    av_opt_set_int(context_, "dsth", height, 0);
    av_opt_set_int(context_, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(context_, "sws_flags", SWS_BILINEAR, 0);
    // swscale reads 0 as "choose the number of threads yourself", so anything below 1 becomes 1.
    av_opt_set_int(context_, "threads", std::max(1, threads), 0);
    if (sws_init_context(context_, nullptr, nullptr) < 0) {
        return false;
    }
    const int* matrix = sws_getCoefficients(colourMatrix);
    // The source is full range (1) and the picture limited (0). Brightness stays at 0, and 1 << 16
    // is 1.0 in 16.16 fixed point for contrast and saturation.
    sws_setColorspaceDetails(context_, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    source_->format = AV_PIX_FMT_RGBA;
    source_->width = width;
    source_->height = height;
    return true;
}

bool RgbaToYuv::convert(const FrameRows& rows, AVFrame& picture) {
    const std::uint8_t* top = rows.top;
    std::ptrdiff_t stride = rows.stride;
    if (!rows.overreadable) {
        const std::size_t row = static_cast<std::size_t>(rows.width) * 4;
        const std::size_t padded = paddedStride(row);
        // The extra bytes at the end serve the last row, which has no padding of its own when its
        // length is already a multiple of kRowOverread.
        padded_.resize(padded * static_cast<std::size_t>(rows.height) + kRowOverread);
        for (int y = 0; y < rows.height; ++y) {
            std::memcpy(padded_.data() + padded * static_cast<std::size_t>(y), rows.row(y), row);
        }
        top = padded_.data();
        stride = static_cast<std::ptrdiff_t>(padded);
    }
    // The lowest address the rows take, whichever way they run.
    const std::ptrdiff_t last = stride * (rows.height - 1);
    // Rows may run upwards in memory: with stride -400 and 3 rows, last is -800 and the buffer
    // starts 800 bytes before top. data[0] below still points at the first row of the picture.
    std::uint8_t* lowest = const_cast<std::uint8_t*>(top) + std::min<std::ptrdiff_t>(0, last);
    const std::size_t span = static_cast<std::size_t>(std::abs(last)) +
                             static_cast<std::size_t>(rows.width) * 4 + kRowOverread;
    source_->buf[0] = av_buffer_create(lowest, span, leaveRows, nullptr, AV_BUFFER_FLAG_READONLY);
    if (source_->buf[0] == nullptr) {
        return false;
    }
    source_->data[0] = const_cast<std::uint8_t*>(top);
    source_->linesize[0] = static_cast<int>(stride);
    const int scaled = sws_scale_frame(context_, &picture, source_);
    // Drops the reference so that source_ does not point at the caller's rows after the return;
    // leaveRows frees nothing.
    av_buffer_unref(&source_->buf[0]);
    source_->data[0] = nullptr;
    return scaled >= 0;
}

} // namespace host
