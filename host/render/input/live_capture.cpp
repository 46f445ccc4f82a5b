/*
 * Opens a camera or a filter graph through libavdevice and hands out its decoded frames one by
 * one. Opening settles the mode first, then the decoder, then the timing, and gives an object back
 * once all three have succeeded. Reading alternates between asking the stream decoder for a
 * picture and feeding it more input. Camera reads do not block, so the read loop does its own
 * waiting and looks for an interrupt or a stall between polls.
 */
#include "host/render/input/live_capture.h"

#include "host/render/device_errors.h"
#include "host/render/interrupt.h"
#include "host/render/libav_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
namespace {

// A camera that delivers nothing for this long is taken as gone.
constexpr std::chrono::seconds kStallLimit{5};
// How often a non-blocking camera is asked again while it has no frame.
constexpr std::chrono::milliseconds kPollInterval{2};

// The once flag keeps registration to a single run per process, even when sources are opened from
// several threads.
void registerDevices() {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
}

// libav reports system errors as AVERROR(errno), the negated number; its
// own codes lie far below.
int errnoOf(int status) {
    // On Linux AVERROR(ENODEV) is -19 and gives 19. AVERROR_EOF lies far below -4096 and gives 0,
    // as does success, so 0 means there is no system error to name.
    return status < 0 && status > -4096 ? -status : 0;
}

double rateOf(const AVStream& stream) {
    // The average rate is preferred; r_frame_rate, libav's own estimate, stands in when no average
    // is set.
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // An unset rate can be 0/0, so both parts are checked before dividing. 30000/1001 gives about
    // 29.97.
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

CameraMode modeOf(const AVFormatContext& format) {
    const AVStream& stream = *format.streams[0];
    return {stream.codecpar->width, stream.codecpar->height, rateOf(stream)};
}

// When status is not negative, the caller owns format and must adopt or close it. On failure
// format is null.
struct OpenResult {
    AVFormatContext* format = nullptr;
    int status = 0;
};

// One try at the device: the mode asked for and, when given, a coded
// picture format ("mjpeg") instead of the raw ones the device is asked for
// first.
OpenResult openCamera(const AVInputFormat* input, const std::string& path,
                      const CameraRequest& request, const char* pictureFormat) {
    // Stays null when nothing is asked for, which libav accepts as no options; the device then
    // keeps its own settings.
    AVDictionary* settings = nullptr;
    if (request.width > 0) {
        const std::string size =
            std::to_string(request.width) + "x" + std::to_string(request.height);
        av_dict_set(&settings, "video_size", size.c_str(), 0);
    }
    if (request.fps > 0.0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", request.fps);
        av_dict_set(&settings, "framerate", rate, 0);
    }
    if (pictureFormat != nullptr) {
        av_dict_set(&settings, "input_format", pictureFormat, 0);
    }
    OpenResult result;
    // Allocated here rather than by avformat_open_input because the non-blocking flag must be set
    // before the device is opened.
    result.format = avformat_alloc_context();
    if (result.format == nullptr) {
        av_dict_free(&settings);
        result.status = AVERROR(ENOMEM);
        return result;
    }
    // Reads return at once when no frame is ready, so that Ctrl-C and a
    // stalled device are noticed.
    result.format->flags |= AVFMT_FLAG_NONBLOCK;
    // On failure this frees the context and nulls the pointer, so a failed try leaves nothing to
    // close. Options the device did not use stay in settings and are dropped unreported; the
    // caller's mode check is what notices a different size or rate.
    result.status = avformat_open_input(&result.format, path.c_str(), input, &settings);
    av_dict_free(&settings);
    return result;
}

} // namespace

std::unique_ptr<LiveCapture> LiveCapture::open(const LiveSourceName& source,
                                               const CameraRequest& request, std::string& error) {
    silenceLibavLog();
    registerDevices();
    std::unique_ptr<LiveCapture> capture(new LiveCapture());
    capture->label_ = source.label;
    const std::string& label = source.label;

    if (source.kind == LiveSourceKind::FilterGraph) {
        const AVInputFormat* lavfi = av_find_input_format("lavfi");
        if (lavfi == nullptr) {
            error = label + ": this libavdevice has no lavfi input";
            return nullptr;
        }
        AVFormatContext* graph = nullptr;
        int status = avformat_open_input(&graph, source.url.c_str(), lavfi, nullptr);
        // Handed over before the status is looked at, so the error returns below need no close of
        // their own. After a failed open the pointer is null.
        capture->stream_.adopt(graph);
        if (status >= 0) {
            // A graph states its rate only through its timestamps.
            status = avformat_find_stream_info(graph, nullptr);
        }
        if (status < 0) {
            error = label + ": cannot open it: " + libavError(status);
            return nullptr;
        }
        // The request is not passed to the graph, just compared with what the graph gives.
        if (auto mismatch = modeMismatch(request, modeOf(*graph))) {
            error = label + " " + *mismatch;
            return nullptr;
        }
    } else {
        const AVInputFormat* v4l2 = av_find_input_format("v4l2");
        if (v4l2 == nullptr) {
            error = label + ": this libavdevice cannot read V4L2 cameras";
            return nullptr;
        }
        // Raw pictures first; many cameras give their larger sizes and
        // higher rates only as Motion JPEG.
        std::vector<const char*> pictureFormats = {nullptr};
        if (request.any()) {
            pictureFormats.push_back("mjpeg");
        }
        // Holds the first try's answer and also marks that a try has already failed on its mode.
        // If 1920x1080 is asked for, the raw try gives 640x480 and the Motion JPEG try fails, the
        // message still names 640x480.
        std::string firstMismatch;
        for (const char* pictureFormat : pictureFormats) {
            OpenResult opened = openCamera(v4l2, source.url, request, pictureFormat);
            // A driver may refuse a mode outright rather than give another.
            if (opened.status == AVERROR(EINVAL) && request.any() && firstMismatch.empty()) {
                firstMismatch = "does not offer " + describeRequest(request);
                continue;
            }
            if (opened.status < 0) {
                if (firstMismatch.empty()) {
                    // A first try that fails for another reason, such as a missing device or
                    // denied access, ends the search at once with that reason.
                    const int number = errnoOf(opened.status);
                    error = number != 0 ? cameraOpenError(label, number)
                                        : label + ": cannot open it: " + libavError(opened.status);
                    return nullptr;
                }
                continue; // no Motion JPEG: the raw mode's answer stands
            }
            auto mismatch = modeMismatch(request, modeOf(*opened.format));
            if (!mismatch) {
                capture->stream_.adopt(opened.format);
                break;
            }
            // Released before the next try, which opens the same device again.
            avformat_close_input(&opened.format);
            if (firstMismatch.empty()) {
                firstMismatch = *mismatch;
            }
        }
        // No try was adopted. firstMismatch is set by then, since each path on to another try
        // either fills it or finds it filled.
        if (capture->stream_.format() == nullptr) {
            error = label + " " + firstMismatch;
            return nullptr;
        }
    }

    AVFormatContext& format = *capture->stream_.format();
    // Stream 0 is the one decoded, so it has to be the video stream.
    if (format.nb_streams < 1 || format.streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        error = label + ": it gives no pictures";
        return nullptr;
    }
    const AVStream& stream = *format.streams[0];
    int status = 0;
    switch (
        capture->stream_.openDecoder(0, avcodec_find_decoder(stream.codecpar->codec_id), status)) {
    case DecoderFault::None:
        break;
    case DecoderFault::NoDecoder:
    case DecoderFault::Unusable:
        error = label + ": no decoder for its pictures";
        return nullptr;
    case DecoderFault::OpenFailed:
        error = label + ": cannot decode its pictures: " + libavError(status);
        return nullptr;
    case DecoderFault::OutOfMemory:
        error = label + ": out of memory";
        return nullptr;
    }
    capture->mode_ = modeOf(format);
    // Checked before the size is used below as the initial output size.
    if (capture->mode_.width <= 0 || capture->mode_.height <= 0) {
        error = label + ": it states no picture size";
        return nullptr;
    }
    // The device's clock, from its first frame on.
    capture->stream_.setTiming({.timeBase = av_q2d(stream.time_base),
                                .fps = capture->mode_.fps,
                                .still = false,
                                .steady = true});
    capture->stream_.setOutputSize(capture->mode_.width, capture->mode_.height);
    capture->errors_ = {label + ": cannot decode a picture: ", label + ": "};
    return capture;
}

ReadStatus LiveCapture::next(SourceFrame& frame, std::string& error) {
    // Started afresh on each call, so time the caller spends drawing between frames does not count
    // towards the stall limit.
    auto waitingSince = std::chrono::steady_clock::now();
    for (;;) {
        // An empty status means the decoder needs more input. Asking it before the interrupt check
        // lets a picture that is already decoded still go out.
        if (const auto status = stream_.receiveFrame(errors_, frame, error)) {
            return *status;
        }
        if (stream_.draining() || interrupted()) {
            return ReadStatus::End;
        }
        int code = 0;
        switch (stream_.feed(code)) {
        case Fed::NotReady:
            if (std::chrono::steady_clock::now() - waitingSince > kStallLimit) {
                error =
                    label_ + ": no frame for " + std::to_string(kStallLimit.count()) + " seconds";
                return ReadStatus::Failed;
            }
            // At 2 ms a poll, a full stall takes at most about 2500 rounds, and an interrupt is
            // seen on the next one.
            std::this_thread::sleep_for(kPollInterval);
            break;
        case Fed::Ended: // a finite graph has run out
            // Goes round again without sleeping, so that pictures the decoder still holds come out
            // before the draining check ends the input.
            break;
        case Fed::Sent:
        case Fed::Damaged: // a camera's broken buffer: the next one follows
            // Data that yields no picture yet, or a broken buffer, still shows that the device is
            // alive, so the five seconds start over.
            waitingSince = std::chrono::steady_clock::now();
            break;
        case Fed::ReadFailed:
            // ENODEV, the error for an unplugged camera, gets plain words; other codes keep
            // libav's text.
            error =
                label_ + ": lost: " +
                (errnoOf(code) == ENODEV ? std::string("the device went away") : libavError(code));
            return ReadStatus::Failed;
        case Fed::DecodeFailed:
            error = label_ + ": cannot decode a picture: " + libavError(code);
            return ReadStatus::Failed;
        }
    }
}

std::unique_ptr<InputClip> openLiveCapture(const LiveSourceName& source,
                                           const CameraRequest& request, std::string& error) {
    // A null result passes through as a null InputClip, with error already filled in.
    return LiveCapture::open(source, request, error);
}

} // namespace host
