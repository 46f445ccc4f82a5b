/*
 * Tells whether an address belongs to FFmpeg's libavfilter by asking the dynamic loader which file
 * holds it and comparing the start of that file's name.
 */
#include "frei0r/calling_host.h"

#include <dlfcn.h>

#include <cstring>

namespace frei0r {

bool calledFromLibavfilter(const void* caller) {
    Dl_info info{};
    if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* file = slash != nullptr ? slash + 1 : info.dli_fname;
    return std::strncmp(file, "libavfilter", std::strlen("libavfilter")) == 0;
}

} // namespace frei0r
