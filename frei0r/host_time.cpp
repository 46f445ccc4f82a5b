/*
 * Turns libavfilter's milliseconds into seconds: 1500 becomes 1.5, other hosts' times stay.
 */
#include "frei0r/host_time.h"

#include "frei0r/calling_host.h"

namespace frei0r {

double hostSeconds(double time, const void* caller) {
    return calledFromLibavfilter(caller) ? time / 1000.0 : time;
}

} // namespace frei0r
