#pragma once

namespace fx {

// When the live path starts its next read-back of the analysis image: at most
// 30 a second of the host's clock. Each read-back sets the next deadline one
// interval after its own deadline, or after its frame when that came later.
// Measuring each interval from the last read-back's frame instead loses a
// frame whenever the host's frame comes a hair early: at 60 fps the second
// frame after a read-back lands at 33.3333 ms, a rounding short of 1/30 s,
// and only every third frame would go (20 a second); at 144 fps it gives
// 144 / 5. Here a frame up to a quarter interval before the deadline counts
// as reaching it, so a host's frames may come that much early, and frames
// that come early keep the deadlines on their grid, so that the average
// stays at the interval whatever the frame rate. Frame rates of 30 and below
// read back on every frame. A clock that runs backwards starts again at
// that frame; a late frame (a stalled host, a worker that was not ready)
// moves the grid to itself, so nothing is made up in a burst.
class ReadbackSchedule {
public:
    static constexpr double kInterval = 1.0 / 30.0;
    static constexpr double kEarliness = kInterval / 4.0;

    // Whether a frame at `now` (seconds) should start a read-back.
    bool due(double now) const;
    // A read-back was started at `now`.
    void submitted(double now);
    // Nothing submitted yet: the next frame is due.
    void reset() { started_ = false; }

private:
    bool started_ = false;
    double lastSubmit_ = 0.0;
    double deadline_ = 0.0; // of the next read-back
};

} // namespace fx
