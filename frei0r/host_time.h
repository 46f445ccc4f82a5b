// The host's time of a frame in seconds. frei0r gives seconds, and MLT and
// GStreamer pass them so; FFmpeg's frei0r filter passes milliseconds. The
// filter is told apart by the library the call comes from.
#pragma once

namespace frei0r {

// time as the host at `caller` (an address in the calling code) passed it.
double hostSeconds(double time, const void* caller);

} // namespace frei0r
