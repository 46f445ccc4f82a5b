/*
 * Hands uncompressed pictures to a libavformat muxer, with no encoder in between. Opening
 * describes a raw video stream to muxer_. After that, write() converts a frame into muxer_'s
 * picture, packs its planes into muxer_'s packet and passes that on, and finish() or the
 * destructor closes the muxer. The one picture and packet are reused from frame to frame, so calls
 * to write() must not overlap.
 */
#include "host/render/output/raw_video_sink.h"

#include "host/render/device_errors.h"
#include "host/render/libav_error.h"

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
    std::unique_ptr<RawVideoSink> sink(new RawVideoSink());
    sink->path_ = path;
    // Alignment 1 means no padding after a row: 640x480 takes 640*480 + 2*(320*240) = 460800
    // bytes.
    sink->frameBytes_ = av_image_get_buffer_size(kCameraFormat, width, height, 1);
    const YuvStreamSpec spec{.muxer = muxer,
                             .noMuxer = "no " + muxer + " output in libavdevice",
                             .width = width,
                             .height = height,
                             .fps = fps,
                             .colourMatrix = SWS_CS_ITU601};
    RawVideoSink& opened = *sink;
    const auto describe = [&opened, width, height](AVStream& stream, std::string& /*why*/) {
        // The rate is read back from the stream rather than from fps, so that write() counts time
        // in the very fraction the stream carries.
        opened.fpsNum_ = stream.avg_frame_rate.num;
        opened.fpsDen_ = stream.avg_frame_rate.den;
        AVCodecParameters& parameters = *stream.codecpar;
        parameters.codec_type = AVMEDIA_TYPE_VIDEO;
        parameters.codec_id = AV_CODEC_ID_RAWVIDEO;
        parameters.format = kCameraFormat;
        parameters.width = width;
        parameters.height = height;
        parameters.color_range = AVCOL_RANGE_MPEG;
        parameters.color_space = AVCOL_SPC_SMPTE170M;
        return true;
    };
    if (!sink->muxer_.open(spec, path, describe, error, status)) {
        return nullptr;
    }
    return sink;
}

RawVideoSink::~RawVideoSink() {
    // The device muxer closes its device in the trailer.
    if (!finished_) {
        std::string ignored;
        muxer_.close(ignored);
    }
}

bool RawVideoSink::write(const FrameRows& premultiplied, std::string& error) {
    const AVStream& stream = *muxer_.stream();
    if (premultiplied.width != stream.codecpar->width ||
        premultiplied.height != stream.codecpar->height) {
        error = "cannot write " + path_ + ": frame size differs from the output's";
        return false;
    }
    AVPacket& packet = *muxer_.packet();
    if (!muxer_.convert(premultiplied) || av_new_packet(&packet, frameBytes_) < 0) {
        error = "cannot write " + path_ + ": out of memory";
        return false;
    }
    // Planes packed back to back without row padding, as a device takes them.
    const AVFrame& picture = *muxer_.picture();
    av_image_copy_to_buffer(packet.data, frameBytes_, picture.data, picture.linesize, kCameraFormat,
                            premultiplied.width, premultiplied.height, 1);
    packet.stream_index = stream.index;
    packet.pts = packet.dts = framesIn_++;
    packet.duration = 1;
    // Times so far count frames. At 30/1 with a stream time base of 1/1000, frame 3 gets pts 100.
    av_packet_rescale_ts(&packet, AVRational{fpsDen_, fpsNum_}, stream.time_base);
    const int written = av_write_frame(muxer_.format(), &packet);
    // av_write_frame leaves the packet's data with the caller, so it is released here on success
    // and failure alike, before the next av_new_packet.
    av_packet_unref(&packet);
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
    // Set before closing, so that the destructor does not close a second time when this close
    // fails.
    finished_ = true;
    return muxer_.close(error);
}

std::unique_ptr<FrameSink> openVirtualCamera(const std::string& path, int width, int height,
                                             double fps, std::string& error) {
    int status = 0;
    auto sink = RawVideoSink::open("v4l2", path, width, height, fps, error, status);
    // Small negative codes are negated errno values, -16 being EBUSY, and can be explained in
    // terms of the device. libav's own codes lie far below -4096; for those, and for status 0, the
    // error from open() stands.
    if (!sink && status < 0 && status > -4096) {
        error = virtualCameraOpenError(path, -status);
    }
    return sink;
}

} // namespace host
