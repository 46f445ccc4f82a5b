// Which host calls: the module's functions are told no more than the
// frei0r interface passes, so the host is known by the library a call
// comes from.
#pragma once

namespace frei0r {

// Whether `caller` (an address in the calling code) lies in FFmpeg's
// libavfilter, the home of its frei0r filter.
bool calledFromLibavfilter(const void* caller);

} // namespace frei0r
