// Frames as PNG files with straight alpha: numbered files in a directory, or
// only the last frame in one file; or no file at all.
#pragma once

#include "host/render/output/frame_sink.h"
#include "host/render/output/output_target.h"

#include <string>

namespace host {

class PngFramesSink : public FrameSink {
public:
    PngFramesSink(std::string directory, FrameNamePattern names)
        : directory_(std::move(directory)), names_(std::move(names)) {}

    bool write(const FrameRows& premultiplied, std::string& error) override;
    bool finish(std::string& /*error*/) override { return true; }

private:
    std::string directory_;
    FrameNamePattern names_;
    int frame_ = 0;
};

// -o /dev/null: the frames are drawn and thrown away.
class DiscardingSink : public FrameSink {
public:
    bool write(const FrameRows& /*premultiplied*/, std::string& /*error*/) override { return true; }
    bool finish(std::string& /*error*/) override { return true; }
};

// Keeps the newest frame and writes it at the end: by then the person
// analysis has had the whole clip to find the performer.
class LastFramePngSink : public FrameSink {
public:
    explicit LastFramePngSink(std::string path) : path_(std::move(path)) {}

    bool write(const FrameRows& premultiplied, std::string& error) override;
    bool finish(std::string& error) override;

private:
    std::string path_;
    Image last_;
};

} // namespace host
