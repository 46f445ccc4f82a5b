// Supports: the video tests in tests/host/render (render_video, live_tool, live_window).
// Small videos and JPEG files made with libav inside the tests, and what a
// written video holds when decoded from start to end.
#pragma once

#include "host/image.h"

#include <optional>
#include <string>

namespace host::testing {

struct SyntheticVideo {
    int width = 64;
    int height = 48;
    int frames = 6;
    int fps = 10;
    const char* encoder = "mpeg4"; // any libavcodec encoder taking yuv420p
    bool withAudio = false;        // a silent PCM track beside the pictures
    bool indexFirst = false;       // MP4: the index before the pictures, so a cut file opens
};

// A moving colour ramp, every frame different; the container follows the
// file name's extension. False with a reason.
bool writeSyntheticVideo(const std::string& path, const SyntheticVideo& video, std::string& error);

// One JPEG picture of the same ramp.
bool writeSyntheticJpeg(const std::string& path, int width, int height, std::string& error);

// A GIF file holding the one picture, in grey (a GIF's palette needs no
// more for the tests).
bool writeGreyGif(const std::string& path, const Image& picture, std::string& error);

// Keeps the first `fraction` of the file's bytes, as a cut download does.
bool cutFile(const std::string& path, double fraction, std::string& error);

struct VideoFacts {
    int width = 0;
    int height = 0;
    long long frames = 0; // decoded, decoder drained
    double fps = 0.0;     // the stream's average frame rate
    std::string codec;
    int audioStreams = 0;
};

std::optional<VideoFacts> readVideoFacts(const std::string& path, std::string& error);

} // namespace host::testing
