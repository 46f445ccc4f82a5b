// "Tap Tempo": the tempo from the times of the last few taps of the button,
// and the moment the beat restarts (the newest tap lands on a beat).
#pragma once

#include <optional>
#include <vector>

namespace obsfilter {

class TapTempo {
public:
    // Taps further apart than this start a new count.
    static constexpr double kLongestGap = 2.0;
    static constexpr std::size_t kTapsKept = 8;

    // A tap at `seconds` (any steady clock). The tempo the taps so far give,
    // once there are two within the gap; nothing before.
    std::optional<double> tap(double seconds);

private:
    std::vector<double> taps_;
};

} // namespace obsfilter
