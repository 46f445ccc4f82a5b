/*
 * Converts a frame time to seconds, dividing by 1000 when the calling address lies in a library
 * whose file name starts with libavfilter.
 */
#include "frei0r/host_time.h"

#include <dlfcn.h>

#include <cstring>

namespace frei0r {
namespace {

bool fromLibavfilter(const void* caller) {
    Dl_info info{};
    // An address that cannot be traced to a file counts as another host, so its time stays
    // unchanged.
    if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* file = slash != nullptr ? slash + 1 : info.dli_fname;
    return std::strncmp(file, "libavfilter", std::strlen("libavfilter")) == 0;
}

} // namespace

double hostSeconds(double time, const void* caller) {
    // From libavfilter, 2500 becomes 2.5.
    return fromLibavfilter(caller) ? time / 1000.0 : time;
}

} // namespace frei0r
