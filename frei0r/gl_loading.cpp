/*
 * Loads the GL functions in two stages under one lock, so instances starting on different threads
 * take turns.
 */
#include "frei0r/gl_loading.h"

#include "fx/gl/gl_loading.h"

#include <mutex>

namespace frei0r {

bool ensureGlEntryPoints(GlProcLookup lookup, std::string& reason) {
    static std::mutex lock;
    static bool coreLoaded = false;
    const std::lock_guard<std::mutex> guard(lock);
    // Once the first stage has succeeded it is skipped, so a retry repeats only the second.
    if (!coreLoaded && !loadCoreGlEntries(lookup, reason)) {
        return false;
    }
    coreLoaded = true;
    return fx::loadGlEntryPoints(reason);
}

} // namespace frei0r
