// Start times of the pictures a decoder gives, in seconds from the first
// picture's start. A picture without a timestamp follows the one before at
// the nominal rate.
#pragma once

#include "host/render/input/frame_source.h"

#include <cstdint>
#include <optional>

namespace host {

struct PictureTiming {
    double timeBase = 0.0; // seconds per timestamp tick
    double fps = 0.0;      // the nominal rate; 0: none stated, taken as 30
    bool still = false;    // one picture that lasts for ever
    // A live source's clock: a picture stamped before the one before it
    // starts where that one did, so time never runs backwards.
    bool steady = false;
};

class PictureClock {
public:
    PictureClock() = default;
    explicit PictureClock(const PictureTiming& timing) : timing_(timing) {}

    // Sets frame's start and duration from the next picture's timestamp in
    // ticks (empty when it has none).
    void time(std::optional<std::int64_t> stamp, SourceFrame& frame);

private:
    PictureTiming timing_;
    double firstStart_ = 0.0;
    double lastStart_ = 0.0;
    long long pictures_ = 0;
};

} // namespace host
