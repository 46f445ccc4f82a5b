/*
 * Signal handlers only raise a volatile sig_atomic_t flag, which a render loop polls at a point
 * where it can clean up.
 */
#include "host/render/interrupt.h"

#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onInterrupt(int /*signal*/) {
    caught = 1;
}

} // namespace

void catchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, onInterrupt);
#endif
}

bool interrupted() {
    return caught != 0;
}

} // namespace host
