// Small videos and JPEG files made with libav inside the tests, and what a
// written video holds when decoded from start to end.
#pragma once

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
};

// A moving colour ramp, every frame different; the container follows the
// file name's extension. False with a reason.
bool writeSyntheticVideo(const std::string& path, const SyntheticVideo& video, std::string& error);

// One JPEG picture of the same ramp.
bool writeSyntheticJpeg(const std::string& path, int width, int height, std::string& error);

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
