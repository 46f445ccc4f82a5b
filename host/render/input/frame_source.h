// Decoded input frames in display order, as a host's clip player sees them.
#pragma once

#include "host/image.h"

#include <limits>
#include <optional>
#include <string>

namespace host {

struct SourceFrame {
    Image image;         // RGBA8, straight alpha, at the output size
    double start = 0.0;  // seconds from the first frame's start
    double duration = 0; // nominal; a still's lasts for ever
};

enum class ReadStatus { Frame, End, Failed };

// An input that ended at a fault rather than at its end.
struct InputCutShort {
    long long frames = 0; // frames given in all
    std::string reason;   // the demuxer's or the decoder's words
    bool still = false;   // one picture, decoded only in part
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Frame: frame filled in; End: no more frames (a decoder is drained
    // first); Failed: error says why.
    virtual ReadStatus next(SourceFrame& frame, std::string& error) = 0;
};

// An opened input: its facts, and frames at the size the output wants.
class InputClip : public FrameSource {
public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Frames per second the file states; 0 when it states none.
    virtual double frameRate() const = 0;
    // Seconds; negative when unknown, kForever for a still.
    virtual double duration() const = 0;
    virtual bool isStill() const = 0;
    // A camera or other live source: paced by the source, never ending by
    // itself (duration unknown), stopped by the user.
    virtual bool isLive() const { return false; }
    // Frames come at this size from now on (default: the input's).
    virtual void setOutputSize(int width, int height) = 0;
    // Once the frames are over: why the input gave fewer than it holds (a
    // cut or damaged file, whose frames up to the fault were given), or
    // empty when it ended as it should.
    virtual std::optional<InputCutShort> cutShort() const { return std::nullopt; }
};

inline constexpr double kForever = std::numeric_limits<double>::infinity();

} // namespace host
