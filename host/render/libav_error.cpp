/*
 * Turns libav's codes into text and mutes its log; a code libav cannot describe still shows its
 * number.
 */
#include "host/render/libav_error.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace host {

std::string libavError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "libav error " + std::to_string(code);
    }
    return text;
}

void silenceLibavLog() {
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace host
