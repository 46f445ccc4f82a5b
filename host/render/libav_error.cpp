/*
 * Words libav's error codes and takes over its logging. Once silenceLibavLog has installed the
 * callback, each log line passes a filter on its level and on the kind of object that logged it,
 * and what remains waits in one mutex-guarded list for takeDecoderMessages. The list is shared by
 * the whole process, so a take returns and clears the messages of all decoders, not of one file.
 */
#include "host/render/libav_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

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

namespace {

// Decoders may log from their own threads.
std::mutex decoderMessagesMutex;
std::vector<std::string> decoderMessages;

bool fromDecoder(void* object) {
    if (object == nullptr) {
        return false;
    }
    // By libav's convention an object that logs begins with a pointer to its AVClass.
    const AVClass* type = *static_cast<const AVClass**>(object);
    if (type == nullptr) {
        return false;
    }
    const AVClassCategory category =
        type->get_category != nullptr ? type->get_category(object) : type->category;
    return category == AV_CLASS_CATEGORY_DECODER;
}

void keepDecoderMessages(void* object, int level, const char* format, va_list arguments) {
    // Lower levels are more severe. The level set with av_log_set_level is applied by libav's
    // default callback, so this one filters for itself.
    if (level > AV_LOG_WARNING || !fromDecoder(object)) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    const std::lock_guard<std::mutex> lock(decoderMessagesMutex);
    if (!text.empty() &&
        std::find(decoderMessages.begin(), decoderMessages.end(), text) == decoderMessages.end()) {
        decoderMessages.push_back(std::move(text));
    }
}

} // namespace

void silenceLibavLog() {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(keepDecoderMessages);
}

std::string takeDecoderMessages() {
    const std::lock_guard<std::mutex> lock(decoderMessagesMutex);
    std::string joined;
    for (const std::string& message : decoderMessages) {
        joined += (joined.empty() ? "" : "; ") + message;
    }
    decoderMessages.clear();
    return joined;
}

} // namespace host
