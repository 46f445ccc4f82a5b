// Diagnostic lines for the host. Any thread may log; only the host's thread
// calls the host's callback, so lines from other threads wait in a short
// queue until the host thread's next call into the plugin.
#pragma once

#include <cstddef>

namespace fx {

inline constexpr std::size_t kLogLineCapacity = 2048; // 2047 characters + terminator
inline constexpr std::size_t kLogQueueLimit = 32;

using LogCallback = void (*)(const char* line);

#if defined(__GNUC__) || defined(__clang__)
#define FX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FX_PRINTF_FORMAT(fmt, args)
#endif

// Formats one line (printf rules, cut at 2047 characters) and delivers it now
// on the host thread, or queues it (at most 32 waiting) on any other. Never throws.
void Log(const char* format, ...) FX_PRINTF_FORMAT(1, 2);

// Records the calling thread as the host thread and delivers queued lines.
void FlushLog();

// Replaces the host's callback (null silences the plugin).
void setLogCallback(LogCallback callback);

} // namespace fx
