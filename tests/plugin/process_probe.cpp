/*
 * Measures the current process through the operating system, with one set of functions for Windows
 * and one built on /proc and dlopen; the heap figure depends on the C library instead. The
 * functions share no state and can be called in any order. A thread or memory figure that cannot
 * be obtained comes back as 0, not as an error.
 */
#include "process_probe.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which these need.
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plugintest {

#if defined(_WIN32)

int threadCount() {
    // This snapshot lists the threads of the whole system whatever process id is passed, hence the
    // filter on the owner below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == self;
    }
    CloseHandle(snapshot);
    return count;
}

long residentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) {
        return 0;
    }
    return static_cast<long>(counters.WorkingSetSize);
}

bool libraryIsLoaded(const char* path) {
    return GetModuleHandleA(path) != nullptr;
}

#else

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips "." and ".."; each other entry is one thread.
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // statm counts in pages, and its second field is the resident part.
    return resident * sysconf(_SC_PAGESIZE);
}

bool libraryIsLoaded(const char* path) {
    // RTLD_NOLOAD never loads the library, but a hit adds a reference, which must be given back or
    // the probe itself would keep the library mapped.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

#endif

long heapInUse() {
#if defined(__GLIBC__)
    return static_cast<long>(mallinfo2().uordblks);
#else
    return 0;
#endif
}

} // namespace plugintest
