/*
 * Reads the CPU time of the calling thread or the whole process, through Win32 or POSIX calls
 * chosen at compile time. Callers subtract two readings to get a cost; a reading that fails is 0.
 */
#include "cpu_time.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#endif

namespace bench {

#if defined(_WIN32)

namespace {

double filetimeSeconds(const FILETIME& time) {
    // The two 32-bit halves must be joined into one 64-bit count before scaling.
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) * 1e-7; // 100 ns ticks
}

} // namespace

double threadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    // Kernel and user time are reported apart, and their sum is the CPU time used.
    return filetimeSeconds(kernel) + filetimeSeconds(user);
}

double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return filetimeSeconds(kernel) + filetimeSeconds(user);
}

#else

namespace {

double clockSeconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return 0.0;
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

double threadCpuSeconds() {
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds() {
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

#endif

} // namespace bench
