/*
 * Sorts avcodec_receive_frame's return codes into Received values, and converts a received
 * picture. The two functions share `decoded`: receivePicture fills it, takePicture empties it
 * again.
 */
#include "host/render/picture_receiver.h"

#include "host/render/libav_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace host {

Received receivePicture(AVCodecContext* codec, AVFrame* decoded, std::string& why) {
    const int received = avcodec_receive_frame(codec, decoded);
    // AVERROR(EAGAIN) and AVERROR_EOF are negative too, so both are picked out before the general
    // error test.
    if (received == AVERROR(EAGAIN)) {
        return Received::Again;
    }
    if (received == AVERROR_EOF) {
        return Received::End;
    }
    if (received < 0) {
        why = libavError(received);
        return Received::Failed;
    }
    return Received::Picture;
}

ReadStatus takePicture(RgbaConverter& converter, AVFrame* decoded, int width, int height,
                       Image& image, std::string& why) {
    const bool converted = converter.convert(*decoded, width, height, image, why);
    // Released even when the conversion failed, so the frame holds no buffers afterwards.
    av_frame_unref(decoded);
    return converted ? ReadStatus::Frame : ReadStatus::Failed;
}

} // namespace host
