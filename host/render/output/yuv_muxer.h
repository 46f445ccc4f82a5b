// What the two video writers share: a libavformat muxer's output with its
// one video stream, the YUV 4:2:0 picture each frame is converted into and
// the packet that carries it, each owned and freed here. The writers differ
// in what goes between picture and muxer: an encoder, or nothing.
#pragma once

#include "host/render/output/frame_rows.h"
#include "host/render/output/rgba_to_yuv.h"

#include <functional>
#include <string>

struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace host {

// The threads each frame's conversion runs on (see docs/performance.md): two
// halve its wall time (1080p 6.5 to 3.2 ms, 4K 26 to 13 ms) for the same CPU
// time; more gain little at 1080p and take cores from the plugin's passes.
inline constexpr int kConvertThreads = 2;

struct YuvStreamSpec {
    std::string muxer;   // libavformat's name: "mp4", "v4l2", "rawvideo"
    std::string noMuxer; // why a library without it cannot write: "no MP4 muxer in libavformat"
    int width = 0;       // both even
    int height = 0;
    double fps = 0.0;
    int colourMatrix = 0; // swscale's SWS_CS_* the picture's colours are in
    int convertThreads = kConvertThreads;
};

class YuvMuxer {
public:
    // Fills in the stream (time base and rate already set) before the
    // header is written; false with the reason that follows "cannot write
    // PATH: ".
    using DescribeStream = std::function<bool(AVStream& stream, std::string& why)>;

    YuvMuxer() = default;
    ~YuvMuxer();
    YuvMuxer(const YuvMuxer&) = delete;
    YuvMuxer& operator=(const YuvMuxer&) = delete;

    // Opens the muxer for path, adds the stream, writes the header and makes
    // the picture and its converter. False with a one-line reason; status
    // then holds libav's code when the failure was libav's, otherwise 0.
    bool open(const YuvStreamSpec& spec, const std::string& path, const DescribeStream& describe,
              std::string& error, int& status);

    // A frame into the picture, in one conversion from where its rows lie
    // when they are overreadable; alpha is dropped, so the premultiplied
    // colour is the picture over black. False when out of memory.
    bool convert(const FrameRows& premultiplied);

    // Writes the trailer and closes the file, once; false with a one-line
    // reason. Nothing happens before the header is written.
    bool close(std::string& error);

    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return stream_; }
    AVFrame* picture() const { return picture_; }
    AVPacket* packet() const { return packet_; }

private:
    bool makePicture(const YuvStreamSpec& spec);

    std::string path_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    RgbaToYuv toYuv_;
    bool headerWritten_ = false;
    bool closed_ = false;
};

} // namespace host
