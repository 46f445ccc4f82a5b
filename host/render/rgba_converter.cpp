/*
 * Turns a decoded FFmpeg frame into a tightly packed RGBA8 image through swscale. convert() puts
 * the frame's format and colour tags into swscale's terms, scales into a padded scratch buffer and
 * copies the rows out without their padding. The scaling context and the scratch buffer are kept
 * between calls, so one converter must not run on two threads at once.
 */
#include "host/render/rgba_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace host {
namespace {

// swscale's vector code writes up to this many bytes past a row's end.
constexpr std::size_t kPadding = 64;

std::size_t paddedStride(std::size_t row) {
    // Rounds up to a multiple of 64: a row of 400 bytes gets a stride of 448, one of 640 keeps
    // 640.
    return (row + kPadding - 1) / kPadding * kPadding;
}

// The old full-range "J" formats: the same layout with the range flag set.
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool& fullRange) {
    // fullRange is set but never cleared, so a frame tagged full range in a plain format keeps its
    // tag.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

int swsColorspace(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Frames with no matrix tag, or one not listed above, are read as BT.601.
        return SWS_CS_ITU601;
    }
}

} // namespace

RgbaConverter::~RgbaConverter() {
    sws_freeContext(context_);
}

bool RgbaConverter::convert(const AVFrame& frame, int width, int height, Image& out,
                            std::string& error) {
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source =
        withoutJpegRange(static_cast<AVPixelFormat>(frame.format), fullRange);
    // Returns the same context while sizes and formats match, else frees it and makes another, so
    // the result must replace context_ even when null.
    context_ = sws_getCachedContext(context_, frame.width, frame.height, source, width, height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (context_ == nullptr) {
        error = "cannot convert pictures of pixel format " + std::to_string(frame.format);
        return false;
    }
    const int* coefficients = sws_getCoefficients(swsColorspace(frame.colorspace));
    // Repeated for each frame: the cached context is matched on size and format, while matrix and
    // range may change from frame to frame. The output is full range; 0 and the two 1 << 16 (1.0
    // in 16.16 fixed point) leave brightness, contrast and saturation alone.
    sws_setColorspaceDetails(context_, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    if (out.width != width || out.height != height) {
        out = Image(width, height);
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t stride = paddedStride(row);
    // At a width of 16 the row fills its 64-byte stride, so only the extra kPadding leaves room
    // behind the last row.
    padded_.resize(stride * static_cast<std::size_t>(height) + kPadding);
    std::uint8_t* planes[4] = {padded_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(context_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out.rgba.data() + row * static_cast<std::size_t>(y),
                    padded_.data() + stride * static_cast<std::size_t>(y), row);
    }
    return true;
}

} // namespace host
