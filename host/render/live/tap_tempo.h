// Tempo tapped on a key, as hosts take it, and the bar position a live run
// sends with it.
#pragma once

#include <optional>
#include <vector>

namespace host {

// Taps further apart than this start a new count.
inline constexpr double kTapGapSeconds = 2.0;
// The tempo follows at most this many of the latest taps.
inline constexpr int kTapsKept = 8;

class TapTempo {
public:
    // A tap at `seconds` (any steady clock); the tempo in beats per minute
    // from the taps so far once there are two close enough, else empty.
    // The answer stays within the range --bpm takes.
    std::optional<double> tap(double seconds);

private:
    std::vector<double> taps_;
};

// Where in the bar a live run is: advanced with the time each frame shows,
// at whatever tempo holds then, and put on a beat by a tap.
class LiveBeat {
public:
    explicit LiveBeat(double bpm) : bpm_(bpm) {}

    double bpm() const { return bpm_; }
    void setBpm(double bpm) { bpm_ = bpm; }

    // The bar phase (0 up to 1, four beats a bar) at `seconds` of media time,
    // which only moves forwards.
    float phaseAt(double seconds);
    // The beat nearest `seconds` moves to `seconds`: a tap is on the beat.
    void alignBeatAt(double seconds);

private:
    void advanceTo(double seconds);

    double bpm_;
    double bars_ = 0.0;
    double time_ = 0.0;
};

} // namespace host
